#include "panel/occultation.h"

#include "access/lecture.h"
#include "access/plateforme.h"
#include "frame/etat.h"

namespace tarmilo {
namespace {

// Climbs from `touche` towards the panel's window, comparing at most NIVEAUX_ANCETRES elements
// (`touche` included) with it.
std::optional<bool> horsDeLaFenetre(const Element& touche) {
    int64_t budget = NIVEAUX_ANCETRES;
    if (budget == 0) return true;
    if (memeElement(touche, etat.fenetrePanneau)) return false;
    for (Element courant = touche;;) {
        Parent parent = lireParent(courant);
        if (!parent.element) return parent.sommet ? std::optional<bool>(true) : std::nullopt;
        if (--budget == 0) return true;
        if (memeElement(parent.element, etat.fenetrePanneau)) return false;
        courant = std::move(parent.element);
    }
}

}  // namespace

std::optional<bool> barreOcculte(const Rect& barre, int32_t pid) {
    const float x = static_cast<float>(barre.x + barre.largeur / 2);
    const float y = static_cast<float>(barre.y + barre.hauteur / 2);
    Element touche;
    if (plateforme().copierElementALaPosition(etat.systemWide, x, y, touche) != kAXErrorSuccess || !touche)
        return std::nullopt;
    int32_t proprietaire = 0;
    if (plateforme().pidDeElement(touche, proprietaire) != kAXErrorSuccess) return std::nullopt;
    if (reglages.pidApp == proprietaire) return false;
    if (proprietaire != pid) return true;
    if (memeElement(touche, etat.barrePanneau)) return false;
    if (!etat.fenetrePanneau) return false;
    return horsDeLaFenetre(touche);
}

}  // namespace tarmilo
