#include "probes/lignee.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "access/lecture.h"
#include "access/plateforme.h"
#include "output/nombres.h"
#include "panel/cadres.h"
#include "probes/nombre_court.h"

namespace tarmilo {
namespace {

constexpr std::array<std::string_view, 4> ATTRIBUTS_EXCLUS = {"AXChildren", "AXParent", "AXWindow",
                                                              "AXTopLevelUIElement"};

// The names of the element's attributes, in the platform's order; none when they cannot be read.
std::optional<std::vector<std::string>> nomsAttributs(const Element& element) {
    ValeurOpt brute;
    if (plateforme().copierNomsAttributs(element, brute) != kAXErrorSuccess || !brute || !brute->tableau())
        return std::nullopt;
    std::vector<std::string> noms;
    for (const Valeur& v : *brute->tableau()) {
        const std::string* nom = v.si<std::string>();
        if (!nom) return std::nullopt;
        noms.push_back(*nom);
    }
    return noms;
}

std::string sansAX(std::string nom) {
    for (size_t i = nom.find("AX"); i != std::string::npos; i = nom.find("AX", i)) nom.erase(i, 2);
    return nom;
}

// "niveau N {Nom=valeur …}", or none when the names cannot be read.
std::optional<std::string> decrireNiveau(const Element& element, int niveau) {
    auto noms = nomsAttributs(element);
    if (!noms) return std::nullopt;
    LectureAttributs l = lireAttributs(element, *noms);
    std::string items;
    for (size_t i = 0; i < noms->size(); ++i) {
        const std::string& nom = (*noms)[i];
        if (std::find(ATTRIBUTS_EXCLUS.begin(), ATTRIBUTS_EXCLUS.end(), nom) != ATTRIBUTS_EXCLUS.end()) continue;
        if (!items.empty()) items += " ";
        items += sansAX(nom) + "=" + valeurCourte(l.valeurs[i]);
    }
    return "niveau " + std::to_string(niveau) + " {" + items + "}";
}

std::string nombreEnTexte(double v) {
    if (std::trunc(v) == v && std::abs(v) < 1e15) return std::to_string(static_cast<int64_t>(v));
    return nombreCourt(v);
}

}  // namespace

std::string decrireLignee(const Element& element) {
    std::string lignee;
    Element courant = element;
    for (int niveau = 0; niveau < NIVEAUX_LIGNEE; ++niveau) {
        auto texteNiveau = decrireNiveau(courant, niveau);
        if (!texteNiveau) break;
        lignee += (niveau == 0 ? "" : " ← ") + *texteNiveau;
        courant = lireParent(courant).element;
        if (!courant) break;
    }
    return lignee;
}

std::string valeurCourte(const ValeurOpt& valeur) {
    if (!valeur || valeur->si<ErreurAX>()) return "nil";
    if (auto s = valeur->si<std::string>()) return "« " + tronquer(*s) + " »";
    if (auto u = valeur->si<Url>()) return u->absolue.empty() ? "url?" : u->absolue;
    if (valeur->si<Element>()) return "<élément>";
    if (auto p = valeur->si<Point>())
        return "(" + std::to_string(tronque(p->x)) + "," + std::to_string(tronque(p->y)) + ")";
    if (auto t = valeur->si<Taille>())
        return std::to_string(tronque(t->largeur)) + "×" + std::to_string(tronque(t->hauteur));
    if (valeur->si<Rect>() || valeur->si<Plage>()) return "<AXValue>";
    if (auto t = valeur->tableau()) return "[" + std::to_string(t->size()) + "]";
    if (auto b = valeur->si<bool>()) return *b ? "true" : "false";
    if (auto n = valeur->si<Nombre>()) return nombreEnTexte(n->valeur);
    if (auto a = valeur->si<ValeurAutre>()) return a->type;
    return "nil";
}

}  // namespace tarmilo
