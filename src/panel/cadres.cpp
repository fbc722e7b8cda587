#include "panel/cadres.h"

#include "access/lecture.h"
#include "output/nombres.h"

namespace tarmilo {
namespace {

struct Cadre {
    LectureAttributs lecture;
    std::optional<Rect> rect;  // when both values are a point and a size
};

Cadre lire(const Element& element) {
    Cadre c{lireAttributs(element, {"AXPosition", "AXSize"}), std::nullopt};
    const ValeurOpt& position = c.lecture.valeurs[0];
    const ValeurOpt& taille = c.lecture.valeurs[1];
    const Point* p = position ? position->si<Point>() : nullptr;
    const Taille* t = taille ? taille->si<Taille>() : nullptr;
    if (p && t) c.rect = Rect{p->x, p->y, t->largeur, t->hauteur};
    return c;
}

}  // namespace

std::optional<Rect> cadre(const Element& element) {
    Cadre c = lire(element);
    if (c.lecture.erreur != kAXErrorSuccess) return std::nullopt;
    return c.rect;
}

LectureCadre lireCadre(const Element& element) {
    Cadre c = lire(element);
    const auto& erreurs = c.lecture.erreurs;
    if (c.lecture.erreur == kAXErrorInvalidUIElement || erreurs[0] == kAXErrorInvalidUIElement ||
        erreurs[1] == kAXErrorInvalidUIElement)
        return {LectureCadre::Cas::morte, {}};
    if (c.lecture.erreur != kAXErrorSuccess || !c.rect) return {LectureCadre::Cas::echec, {}};
    return {LectureCadre::Cas::cadre, *c.rect};
}

Json rectJSON(const std::optional<Rect>& r) {
    if (!r) return nullptr;
    return {{"x", arrondi(r->x)}, {"y", arrondi(r->y)}, {"w", arrondi(r->largeur)}, {"h", arrondi(r->hauteur)}};
}

std::string signatureRect(const std::optional<Rect>& r) {
    if (!r) return "-";
    return std::to_string(arrondi(r->x)) + "," + std::to_string(arrondi(r->y)) + "," +
           std::to_string(arrondi(r->largeur)) + "," + std::to_string(arrondi(r->hauteur));
}

}  // namespace tarmilo
