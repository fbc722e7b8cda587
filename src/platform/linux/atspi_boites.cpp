// What each toolkit's bridge does (atspi_boites.h).
#include "platform/linux/atspi_boites.h"

#include <algorithm>
#include <iterator>

namespace tarmilo::linux_ {
namespace {

// The toolkits whose bridge answers Properties.GetAll: at-spi2-atk's (GTK 3, Firefox, Chromium),
// GTK 4's and WebKitGTK's own (GDBus answers it for them), and the registry.
constexpr std::string_view AVEC_GET_ALL[] = {"gtk", "GTK", "GAIL", "Gecko", "Chromium", "WebKitGTK", "at-spi-registry"};

}  // namespace

bool avecGetAll(std::string_view boiteAOutils) {
    return std::find(std::begin(AVEC_GET_ALL), std::end(AVEC_GET_ALL), boiteAOutils) != std::end(AVEC_GET_ALL);
}

// GTK 3's bridge (at-spi2-atk, "gtk"): a socket counts no child until the tree of another process
// is embedded in it, then one, and sends no event either time (nor does GetChildren list it).
bool avecPrises(std::string_view boiteAOutils) { return boiteAOutils == "gtk"; }

// Gecko's bridge (Firefox): a tab sent to the background loses the showing state on the elements
// that hold its document a moment before the document itself does (0.1-0.3 s), and the
// document's own state may still say shown while the new tab's already does. Qt's (QtWebEngine's
// documents, Falkon): every tab's document says it is shown, always; the widgets holding a
// background tab's say they are not.
bool montreParSonPorteur(std::string_view boiteAOutils) { return boiteAOutils == "Gecko" || boiteAOutils == "Qt"; }

// Qt's bridge tells no child added or removed below the application element: a tab widget's
// stack (a layered pane) takes a new tab's page and drops a closed one's without a word.
bool empileSansLeDire(std::string_view boiteAOutils) { return boiteAOutils == "Qt"; }

// Chromium's and Gecko's bridges send children-changed for every child added or removed, but a
// tab's document Chromium shows in another's place (its holder's children are read at every
// pass). GTK 3's says nothing of a child packed into a box without the container's "add", Qt's
// nothing below the application element; WebKitGTK's and unknown toolkits' are not relied on.
bool ditChaqueEnfant(std::string_view boiteAOutils) { return boiteAOutils == "Chromium" || boiteAOutils == "Gecko"; }

// Chromium names its window after a title a page's script sets, and Gecko the document itself.
// WebKitGTK says nothing of it: an application embedding a view may rename its window (Epiphany
// does), but the view's own toolkit cannot tell; nor does Qt's bridge, for any title.
bool annonceLesTitres(std::string_view boiteAOutils) { return boiteAOutils == "Chromium" || boiteAOutils == "Gecko"; }

// No toolkit announces an address that changes within a page (a fragment, history.pushState).
// Chromium's document keeps its address then, and takes the new one with the next change it
// announces (a new title, a new page); Gecko's and WebKitGTK's take it at once, untold.
bool annonceLesAdresses(std::string_view boiteAOutils) { return boiteAOutils == "Chromium"; }

// Whether an element of role `role` may be a socket: an AtkSocket has the role its toolkit gives
// it, a container's (WebKitGTK's view is a scroll pane), or none.
bool peutEtrePrise(uint32_t role) {
    for (AtspiRole r : {ATSPI_ROLE_SCROLL_PANE, ATSPI_ROLE_FILLER, ATSPI_ROLE_PANEL, ATSPI_ROLE_UNKNOWN,
                        ATSPI_ROLE_EMBEDDED, ATSPI_ROLE_VIEWPORT})
        if (role == static_cast<uint32_t>(r)) return true;
    return false;
}

}  // namespace tarmilo::linux_
