#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/atspi_bus_dbus.h"
#include "platform/linux/atspi_connexion.h"

namespace tarmilo::linux_ {
namespace {

// The address the session bus's org.a11y.Bus service gives, or "" when there is none.
std::string adresseParLaSession(double delai) {
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    auto c = Connexion::ouvrir(session ? session : "", delai);
    if (!c) return "";
    std::vector<Appel> appel{{"org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)"}};
    Reponse r = std::move(c->appeler(appel, delai)[0]);
    if (r.code != kAXErrorSuccess) return "";
    return r.corps.enfant(0).chaine();
}

}  // namespace

BusAccessibilite::BusAccessibilite() = default;

BusAccessibilite::~BusAccessibilite() = default;

bool BusAccessibilite::connecte() const { return connexion_ != nullptr; }

std::string BusAccessibilite::nomUnique() const { return connexion_ ? connexion_->nom() : ""; }

// The accessibility bus is found through AT_SPI_BUS_ADDRESS, else through the session bus.
bool BusAccessibilite::connecter() {
    const char* env = std::getenv("AT_SPI_BUS_ADDRESS");
    connexion_ = Connexion::ouvrir(env ? env : "", DELAI_CONNEXION);
    if (!connexion_) connexion_ = Connexion::ouvrir(adresseParLaSession(DELAI_CONNEXION), DELAI_CONNEXION);
    enregistres_.clear();
    return connexion_ != nullptr;
}

bool BusAccessibilite::disponible() {
    vidanger();
    if (connexion_ && !connexion_->ouverte()) {
        abonnements_.clear();
        connexion_.reset();
    }
    if (!connexion_ && !connecter()) return false;
    // The registry is a service of the accessibility bus, which starts it when it is asked for
    // (its first client usually does): a registry that ended is started again by this question.
    Reponse r = appelerUn({REGISTRE, RACINE, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.a11y.atspi.Accessible", "ChildCount"), "(v)", true},
                          DELAI_CONNEXION);
    if (r.code != kAXErrorSuccess) {
        // No registry, no trust: every request answers "access withdrawn" until a later check
        // finds a registry again.
        abonnements_.clear();
        connexion_.reset();
        return false;
    }
    enregistrerEcoute();
    return true;
}

// A call to the session bus's service of the accessibility bus (org.a11y.Bus, which holds the
// switch), on a connection of its own. Its absence is a failed message, not an element gone.
Reponse BusAccessibilite::appelStatut(const char* methode, GVariant* parametres, const char* typeReponse,
                                      double delai) {
    std::vector<Appel> appel{
        {"org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", methode, parametres, typeReponse}};
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    auto c = Connexion::ouvrir(session ? session : "", std::max(delai, DELAI_CONNEXION));
    if (!c) {
        liberer(appel);
        return {kAXErrorCannotComplete, {}};
    }
    Reponse r = c->appeler(appel, delai)[0];
    if (r.code == kAXErrorInvalidUIElement) r.code = kAXErrorCannotComplete;
    return r;
}

AXError BusAccessibilite::lireAccessibilite(double delai, bool& active) {
    Reponse r = appelStatut("Get", g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), "(v)", delai);
    if (r.code != kAXErrorSuccess) return r.code;
    const std::optional<bool> valeur = r.corps.enfant(0).booleen();
    if (!valeur) return kAXErrorFailure;
    active = *valeur;
    return kAXErrorSuccess;
}

AXError BusAccessibilite::fixerAccessibilite(bool active, double delai) {
    return appelStatut("Set", g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(active)),
                       nullptr, delai)
        .code;
}

}  // namespace tarmilo::linux_
