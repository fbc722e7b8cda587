#include "probes/point.h"

#include <algorithm>
#include <string>
#include <vector>

#include "access/lecture.h"
#include "access/plateforme.h"
#include "frame/etat.h"
#include "output/erreurs.h"
#include "output/ligne.h"
#include "output/nombres.h"
#include "panel/cadres.h"
#include "probes/focus.h"
#include "probes/lignee.h"

namespace tarmilo {
namespace {

// The column probed, in points.
constexpr double DECALAGE_DEPART = 24;      // first ordinate below the bar's bottom edge
constexpr double PROFONDEUR_SECOURS = 700;  // end below the bar's bottom edge without a status frame
constexpr double MARGE_FIN = 12;            // only ordinates before the end minus this are probed
constexpr double PAS = 36;

double haut(const Rect& r) { return std::min(r.y, r.y + r.hauteur); }
double bas(const Rect& r) { return std::max(r.y, r.y + r.hauteur); }
double milieuX(const Rect& r) { return r.x + r.largeur / 2; }

// A coordinate as the messages write it: cut toward zero.
std::string coordonneeEnTexte(double v) { return std::to_string(tronque(v)); }

std::string joindre(const std::vector<std::string>& touches) {
    std::string s;
    for (const std::string& t : touches) s += (s.empty() ? "" : ", ") + t;
    return s;
}

void signaler(const std::string& cle, const std::string& message) {
    if (etat.dernierPoint == cle) return;
    etat.dernierPoint = cle;
    ecrireLigne({{"type", "info"}, {"message", message}});
}

// The entry of an element hit with no web zone above it.
std::string entreeElement(const Element& touche) {
    LectureAttributs l = lireAttributs(touche, {"AXRole", "AXTitle", "AXDescription"});
    std::string entree = texte(l.valeurs[0]) + "« " + libelleDe(l.valeurs[1], l.valeurs[2]) + " »";
    if (reglages.inspecter) entree += " " + decrireLignee(touche);
    return entree;
}

// " [Premiere au premier plan : oui]" when the followed application is in front.
std::string suffixePremierPlan() {
    if (!etat.appSuivie) return "";
    LectureAttributs l = lireAttributs(etat.appSuivie, {"AXFrontmost"});
    const bool* devant = l.valeurs[0] ? l.valeurs[0]->si<bool>() : nullptr;
    return std::string(" [Premiere au premier plan : ") + (devant && *devant ? "oui" : "non") + "]";
}

}  // namespace

std::optional<Zone> sonderParPoint(const Ancres& ancres) {
    if (!ancres.barre) {
        signaler("sans ancre",
                 "test de position — barre d'adresse du panneau introuvable dans l'arbre (pas de bouton « Capturer » "
                 "précédé d'un champ)");
        return std::nullopt;
    }
    const std::optional<Rect> barre = cadre(ancres.barre);
    if (!barre) {
        signaler("sans cadre", "test de position — AXPosition/AXSize illisibles sur la barre d'adresse");
        return std::nullopt;
    }
    const std::optional<Rect> statut = ancres.statut ? cadre(ancres.statut) : std::nullopt;
    const double fin = statut ? haut(*statut) : bas(*barre) + PROFONDEUR_SECOURS;
    const double x = milieuX(*barre);
    const double depart = bas(*barre) + DECALAGE_DEPART;
    const double limite = fin - MARGE_FIN;

    std::vector<std::string> touches;
    std::optional<Zone> trouvee;
    std::string corps;
    for (double y = depart; y < limite && touches.size() < POINTS_MAX && !trouvee; y += PAS) {
        Element touche;
        const AXError code = plateforme().copierElementALaPosition(etat.systemWide, static_cast<float>(x),
                                                                   static_cast<float>(y), touche);
        if (code != kAXErrorSuccess || !touche) {
            touches.push_back(coordonneeEnTexte(y) + ":" + nomErreur(code));
        } else if (auto zone = zoneWebAuDessus(touche)) {
            const std::string point = "(" + coordonneeEnTexte(x) + ", " + coordonneeEnTexte(y) + ")";
            trouvee = Zone{zone->first, "sous le panneau " + point + " › " + zone->second};
            corps = "point " + point + " : zone web trouvée — " + zone->second;
            if (!touches.empty()) corps += " ; avant : " + joindre(touches);
        } else {
            touches.push_back(coordonneeEnTexte(y) + ":" + entreeElement(touche));
        }
    }
    if (!trouvee)
        corps = "aucune zone web entre y=" + coordonneeEnTexte(depart) + " et y=" + coordonneeEnTexte(fin) +
                " (x=" + coordonneeEnTexte(x) + ") ; touché : " + joindre(touches);
    corps += suffixePremierPlan();
    signaler(corps, "test de position — " + corps);
    return trouvee;
}

}  // namespace tarmilo
