// What each toolkit's bridge does (atspi_boites.cpp): the ways of the AT-SPI bridges of GTK,
// Gecko, Chromium, WebKitGTK and Qt that the calls and the mirror are fitted to, each asked of a
// toolkit by its name (an application's ToolkitName).
#pragma once

#include <atspi/atspi-constants.h>

#include <cstdint>
#include <string_view>

namespace tarmilo::linux_ {

// Whether the bridge of toolkit `boiteAOutils` answers Properties.GetAll (Qt's does not: it
// answers UnknownInterface, or crashes).
bool avecGetAll(std::string_view boiteAOutils);
// Whether toolkit `boiteAOutils` embeds other trees in sockets without telling when (GTK 3).
bool avecPrises(std::string_view boiteAOutils);
// Whether toolkit `boiteAOutils` announces every new title of its web documents to a client that
// follows its trees with their announcements, as the new name of the document or of a window
// that holds it (Chromium, Gecko).
bool annonceLesTitres(std::string_view boiteAOutils);
// Whether, in toolkit `boiteAOutils`'s trees, a web document takes a new address only with
// something it announces (Chromium).
bool annonceLesAdresses(std::string_view boiteAOutils);
// Whether an element of AT-SPI role `role` may be a socket of those toolkits.
bool peutEtrePrise(uint32_t role);
// Whether, in toolkit `boiteAOutils`'s trees, a web area is shown only while the element holding
// it is (Gecko, Qt).
bool montreParSonPorteur(std::string_view boiteAOutils);
// Whether, in toolkit `boiteAOutils`'s trees, a stack of pages takes and drops pages without
// telling (Qt).
bool empileSansLeDire(std::string_view boiteAOutils);
// Whether toolkit `boiteAOutils` tells every child added to or removed from its trees, but for
// the ways the mirror checks at every pass (Chromium, Gecko).
bool ditChaqueEnfant(std::string_view boiteAOutils);

}  // namespace tarmilo::linux_
