// The AT-SPI backend (see plateforme_linux.h) in parts, each owning its state, each standing
// only on those listed below it:
//
//   PlateformeLinux       plateforme_linux.h: the operations of the platform, each checking its
//                         arguments and handing the work to the backend's state
//   Contexte (here)       the backend's state: elements and their identity, the pass, the reads
//                         announced and the announcements listened to (atspi_contexte.cpp), the
//                         reads, replies turned into values (atspi_contexte_lectures.cpp)
//   Bureau                atspi_bureau.h: windows, focus, the application in front, hit test
//   Miroir                atspi_miroir.h: the mirror of the tree a full pass reads, and the reads
//                         and windows it serves (atspi_miroir.cpp), the calls that refresh its
//                         elements (atspi_miroir_lectures.cpp); the layout of its node is its own
//                         (atspi_miroir_noeud.h)
//   Suivi                 atspi_suivi.h: the trees whose events are followed, their events
//                         handed on
//   Annonces              atspi_annonces.h: what the followed application announces, and the wait
//   Lots                  atspi_lots.h: the calls of many elements at once, in sends, cut off from
//                         an application that leaves a send unanswered
//   Appels                atspi_appels.h: the calls of each need, fitted to the bridge and to the
//                         interfaces known; the reads announced
//   Fiches                atspi_fiches.h: the facts kept of each element (its interfaces, whether
//                         it ended, the mirror's node), forgotten whole
//   Annuaire              atspi_annuaire.h: bus names, processes, toolkits, messaging timeouts
//
// and what they stand on:
//
//   atspi_attributs.h     the attributes an element can have, and the needs of each
//   atspi_besoins.h       the needs of a read, the one call of each, the answers of a live read
//   atspi_boites.h        what each toolkit's bridge does
//   atspi_valeurs.h       the values found in replies; AT-SPI roles as AX values (atspi_roles.h)
//   atspi_references.h    references to objects on the bus
//   atspi_bus.h           the accessibility bus as the parts see it (`Bus`); the real one,
//                         atspi_bus_dbus.h: its calls (atspi_connexion.cpp, over a
//                         connection that sends them in batches), finding it and checking its
//                         registry (atspi_decouverte.cpp), the events followed
//                         (atspi_abonnements.cpp); a call's arguments written into its message
//                         (atspi_arguments.cpp), replies read in place (atspi_reponses.cpp)
//   x11_fenetres.h        the top-level window at a point and the active one, from the X server
//   x11_annonces.h        the X server's announcements of the windows on screen
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/plateforme.h"
#include "access/valeur.h"
#include "platform/linux/atspi_annonces.h"
#include "platform/linux/atspi_annuaire.h"
#include "platform/linux/atspi_appels.h"
#include "platform/linux/atspi_attributs.h"
#include "platform/linux/atspi_besoins.h"
#include "platform/linux/atspi_bureau.h"
#include "platform/linux/atspi_fiches.h"
#include "platform/linux/atspi_lots.h"
#include "platform/linux/atspi_miroir.h"
#include "platform/linux/atspi_references.h"
#include "platform/linux/atspi_suivi.h"
#include "platform/linux/atspi_valeurs.h"

namespace tarmilo::linux_ {

enum class Genre { Systeme, Application, Objet };

struct Contexte;

struct ElementAtspi final : ElementPlateforme {
    ElementAtspi(std::shared_ptr<Contexte> c, Genre g, int32_t p, Ref r)
        : ctx(std::move(c)), genre(g), pid(p), ref(std::move(r)) {}
    bool egal(const ElementPlateforme& autre) const override;

    std::shared_ptr<Contexte> ctx;
    Genre genre;
    int32_t pid;  // Application
    Ref ref;      // Objet
};

// The backend's state, shared with its elements.
struct Contexte : std::enable_shared_from_this<Contexte> {
    explicit Contexte(std::unique_ptr<Bus> b) : bus_(std::move(b)) {}

    std::unique_ptr<Bus> bus_;
    Bus& bus = *bus_;
    std::string connexionConnue;  // unique name of the connection the parts' tables belong to
    Annuaire annuaire{bus};
    Fiches fiches;
    Appels appels{bus, annuaire, fiches};
    Annonces annonces{bus};
    Lots lots{annuaire, appels};
    Suivi suivi{bus, [this](const Changement& c) { annonces.noter(c, miroir.noterChangement(c)); }};
    Miroir miroir{bus, annuaire, appels, lots, fiches, suivi};
    Bureau bureau{bus, annuaire, appels, miroir};
    // The values the mirror serves, made as a live read's.
    Traduction traduction{
        [this](const std::vector<Ref>& refs) { return tableauElements(refs); },
        [this](const std::string& nom, const Ref& r, const Lecture& l) { return valeurLue(nom, r, l); }};

    // Elements and their identity (atspi_contexte.cpp).
    Element objet(Ref r);
    Element application(int32_t pid);
    Valeur tableauElements(const std::vector<Ref>& refs);
    void oublierSiReconnecte();
    AXError resoudre(const ElementAtspi& e, Ref& sortie, bool rafraichir = false);
    bool memeElement(const ElementAtspi& a, const ElementAtspi& b);

    // The pass, the reads announced, the announcements (atspi_contexte.cpp).
    void commencerPasse(const ElementAtspi& application, const PolitiqueDePasse& politique);
    void annoncerLectures(const std::vector<Ref>& refs, const std::vector<std::string>& noms);
    bool ecouterAnnonces(std::optional<int32_t> pid, const std::vector<Ref>& elements, bool fenetres);

    // Reads (atspi_contexte_lectures.cpp).
    AXError lireElement(const ElementAtspi& e, const std::vector<std::string>& noms, Tableau& sortie);
    AXError lireObjet(const Ref& r, const std::vector<std::string>& noms, Tableau& sortie);
    AXError lireVivant(const Ref& r, const std::vector<std::string>& noms, Tableau& sortie);
    Valeur valeurLue(const std::string& nom, const Ref& r, const Lecture& l);
    Valeur valeurParent(const Arg& proprietes, const Ref& r);
    Valeur valeurEnfants(const Arg& enfants, const Ref& r, const Reponse& proprietes);
    AXError nomsAttributs(const ElementAtspi& e, Tableau& sortie);
    AXError ecrire(const ElementAtspi& e, const std::string& nom, const Valeur& v);
    Valeur valeurInterfaceEnrichie();

    // The application's and the system-wide element's level, the hit test (atspi_contexte_lectures.cpp).
    Valeur valeurApplication(const std::string& nom, const Ref& app);
    Valeur focusDe(const std::string& nomBus);
    AXError lireSysteme(const std::vector<std::string>& noms, Tableau& sortie);
    Valeur focusDuSysteme(const std::string& nom);
    AXError elementAuPoint(float x, float y, Element& sortie);
};

}  // namespace tarmilo::linux_
