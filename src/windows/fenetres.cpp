#include "windows/fenetres.h"

#include <algorithm>
#include <cmath>
#include <csignal>

#include "access/plateforme.h"
#include "frame/constantes.h"
#include "output/nombres.h"

namespace tarmilo {
namespace {

const Valeur* chercher(const DictionnaireFenetre& dictionnaire, const char* cle) {
    for (const EntreeFenetre& e : dictionnaire)
        if (e.cle == cle) return &e.valeur;
    return nullptr;
}

// The number at `cle`; none when there is none.
std::optional<double> reel(const DictionnaireFenetre& d, const char* cle) {
    const Valeur* v = chercher(d, cle);
    const Nombre* n = v ? v->si<Nombre>() : nullptr;
    if (!n) return std::nullopt;
    return n->valeur;
}

// The number at `cle` as an integer: cut toward zero, beyond the 64-bit range its nearest bound.
std::optional<int64_t> entierTronque(const DictionnaireFenetre& d, const char* cle) {
    const std::optional<double> v = reel(d, cle);
    if (!v) return std::nullopt;
    return tronque(*v);
}

// The record of one window, none when its owner, its number or its bounds are missing.
std::optional<Json> enregistrement(const DictionnaireFenetre& d) {
    const std::optional<int64_t> pid = entierTronque(d, "kCGWindowOwnerPID");
    if (!pid) return std::nullopt;
    const std::optional<int64_t> numero = entierTronque(d, "kCGWindowNumber");
    if (!numero) return std::nullopt;
    const Valeur* bornes = chercher(d, "kCGWindowBounds");
    const Rect* r = bornes && geometrieAdmise(*bornes) ? bornes->si<Rect>() : nullptr;
    if (!r) return std::nullopt;
    const double alpha = reel(d, "kCGWindowAlpha").value_or(1.0);
    const Valeur* nom = chercher(d, "kCGWindowOwnerName");
    const std::string* app = nom ? nom->si<std::string>() : nullptr;
    const int64_t couche = entierTronque(d, "kCGWindowLayer").value_or(0);
    return Json{{"pid", *pid},        {"app", app ? *app : std::string()}, {"numero", *numero},
                {"couche", couche},   {"alpha", alphaArrondi(alpha)},      {"x", arrondi(r->x)},
                {"y", arrondi(r->y)}, {"w", arrondi(r->largeur)},          {"h", arrondi(r->hauteur)}};
}

}  // namespace

double alphaArrondi(double alpha) {
    const double a = std::round(alpha * 1000) / 1000;
    return std::isfinite(a) ? a : 1.0;
}

int listerFenetres() {
    std::signal(SIGPIPE, SIG_IGN);
    const double debut = plateforme().maintenant();
    const ListeFenetres liste = plateforme().copierListeFenetres();
    const bool valide = liste && std::all_of(liste->begin(), liste->end(), [](const auto& d) { return d.has_value(); });
    if (!valide) {
        ecrireLigne({{"type", "erreur"}, {"message", MESSAGE_SANS_LISTE}});
        return 1;
    }
    Json fenetres = Json::array();
    for (const auto& d : *liste)
        if (auto e = enregistrement(*d)) fenetres.push_back(std::move(*e));
    ecrireLigne({{"type", "fenetres"},
                 {"version", std::string(VERSION_FENETRES)},
                 {"ms", dureeMs(debut, plateforme().maintenant())},
                 {"fenetres", std::move(fenetres)}});
    return 0;
}

}  // namespace tarmilo
