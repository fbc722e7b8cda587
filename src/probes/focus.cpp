#include "probes/focus.h"

#include <vector>

#include "access/lecture.h"
#include "frame/etat.h"
#include "output/erreurs.h"
#include "output/ligne.h"

namespace tarmilo {
namespace {

std::string joindreEnRemontant(const std::vector<std::string>& roles) {
    std::string chemin;
    for (auto r = roles.rbegin(); r != roles.rend(); ++r) chemin += (chemin.empty() ? "" : " › ") + *r;
    return chemin;
}

std::string corpsSansZone(const Element& focalise) {
    LectureAttributs l = lireAttributs(focalise, {"AXRole", "AXTitle", "AXDescription"});
    return "focus : " + texte(l.valeurs[0]) + " « " + libelleDe(l.valeurs[1], l.valeurs[2]) +
           " », aucun AXWebArea parmi ses parents";
}

void signaler(const std::string& corps) {
    if (etat.dernierFocus == corps) return;
    etat.dernierFocus = corps;
    ecrireLigne({{"type", "info"}, {"message", "test de focus — " + corps}});
}

}  // namespace

std::optional<std::pair<Element, std::string>> zoneWebAuDessus(const Element& depart) {
    std::vector<std::string> roles;
    Element courant = depart;
    for (int examines = 1;; ++examines) {
        LectureAttributs l = lireAttributs(courant, {"AXRole", "AXParent"});
        if (l.erreur != kAXErrorSuccess) return std::nullopt;
        std::string role = texte(l.valeurs[0]);
        roles.push_back(role.empty() ? "?" : role);
        if (role == "AXWebArea") return std::make_pair(courant, joindreEnRemontant(roles));
        Element parent = elementDe(l.valeurs[1]);
        if (!parent || examines == ELEMENTS_MONTEE_MAX) return std::nullopt;
        courant = std::move(parent);
    }
}

std::optional<Zone> sonderParFocus(const Element& application) {
    LectureAttributs l = lireAttributs(application, {"AXFocusedUIElement"});
    const Element focalise = elementDe(l.valeurs[0]);
    if (l.erreur != kAXErrorSuccess || !focalise) {
        signaler("focus : aucun élément (" + nomErreur(l.erreur) + ")");
        return std::nullopt;
    }
    if (auto zone = zoneWebAuDessus(focalise)) {
        signaler("focus : zone web trouvée — " + zone->second);
        return Zone{zone->first, "élément au focus › " + zone->second};
    }
    signaler(corpsSansZone(focalise));
    return std::nullopt;
}

}  // namespace tarmilo
