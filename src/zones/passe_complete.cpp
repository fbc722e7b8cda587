#include "zones/passe_complete.h"

#include <algorithm>
#include <deque>

#include "access/lecture.h"
#include "access/plateforme.h"
#include "frame/etat.h"
#include "output/erreurs.h"

namespace tarmilo {
namespace {

using namespace std::string_view_literals;

constexpr uint32_t SANS_CHEMIN = UINT32_MAX;

// One element that has children, as a path segment of its descendants: what the segment is
// made of and the index of the path above it. Segments are only written out for the paths
// that lead to a zone.
struct Chemin {
    std::string role;
    ValeurOpt titre, description;
    uint32_t parent;
    std::optional<std::string> segment;  // written out once, for the first zone below
};

struct Entree {
    Element element;
    int64_t niveau;
    uint32_t chemin;  // index in the pass's paths; SANS_CHEMIN for the application's children
};

std::string_view nomDeBouton(const LectureAttributs& l) {
    std::string_view titre = texteVue(l.valeurs[1]);
    return titre.empty() ? texteVue(l.valeurs[2]) : titre;
}

// The array's members when every one of them is an element; otherwise none (null).
const Tableau* elementsSeuls(const ValeurOpt& valeur) {
    const Tableau* t = valeur ? valeur->tableau() : nullptr;
    if (!t) return nullptr;
    for (const Valeur& v : *t) {
        auto e = v.si<Element>();
        if (!e || !*e) return nullptr;
    }
    return t;
}

class Parcours {
public:
    explicit Parcours(const PolitiqueDePasse& politique) : politique_(politique) {
        etat.dernierChamp.reset();
        debut_ = plateforme().maintenant();
        pile_.push_back({politique.application, 0, SANS_CHEMIN});
    }

    Passe executer() {
        plateforme().commencerPasse(politique_);
        while (!pile_.empty() && visiter()) {
        }
        passe_.lacunaire = !plateforme().finirPasse() || expirations_ > 0;
        passe_.ms = dureeMs(debut_, plateforme().maintenant());
        return std::move(passe_);
    }

private:
    // Reads one element; false when the pass is over.
    bool visiter() {
        Entree entree = std::move(pile_.back());
        pile_.pop_back();
        if (passe_.noeuds >= politique_.noeudsMax) {
            passe_.tronque = true;
            return false;
        }
        LectureAttributs& l = lecture_;
        lireAttributs(entree.element, politique_.attributs, l);
        ++passe_.noeuds;
        if (l.erreur != kAXErrorSuccess) return requeteEchouee(entree, l.erreur);

        std::string_view role = texteVue(l.valeurs[0]);
        std::vector<Element> enfants =
            entree.niveau == 0 ? enfantsDeLApplication(entree.element, l.valeurs[3]) : std::vector<Element>{};
        const Tableau* liste = entree.niveau == 0 ? nullptr : elementsSeuls(l.valeurs[3]);
        size_t nombreEnfants = liste ? liste->size() : enfants.size();
        if ((entree.niveau == 1 || entree.niveau == 2) && passe_.arbre.size() < 80)
            passe_.arbre.push_back({entree.niveau, std::string(role), libelleDe(l.valeurs[1], l.valeurs[2]),
                                    static_cast<int64_t>(nombreEnfants)});
        noterAncres(entree.element, role, l);

        if (role == politique_.roleZone) {
            passe_.zones.push_back({entree.element, texteDuChemin(entree.chemin)});
            return true;
        }
        if (entree.niveau == 0 && l.erreurs[3] != kAXErrorSuccess) {
            passe_.erreur = "AXChildren de l'application : " + nomErreur(l.erreurs[3]);
            return false;
        }
        if (ferme(role) || entree.niveau >= politique_.profondeurMax || nombreEnfants == 0) return true;
        if (entree.niveau == 0) {
            for (size_t i = enfants.size(); i-- > 0;) pile_.push_back({std::move(enfants[i]), 1, SANS_CHEMIN});
            return true;
        }
        empilerEnfants(entree, role, l);
        return true;
    }

    bool ferme(std::string_view role) const {
        const std::vector<std::string>& roles = politique_.rolesFermes;
        return std::find(roles.begin(), roles.end(), role) != roles.end();
    }

    // Pushes the children last first, so that the first child is read next, with a path that
    // ends in this element's segment.
    void empilerEnfants(const Entree& entree, std::string_view role, LectureAttributs& l) {
        auto chemin = static_cast<uint32_t>(chemins_.size());
        chemins_.push_back(
            Chemin{std::string(role), std::move(l.valeurs[1]), std::move(l.valeurs[2]), entree.chemin, std::nullopt});
        Tableau* exclusif = l.valeurs[3]->tableauExclusif();
        const Tableau& liste = *l.valeurs[3]->tableau();
        for (size_t i = liste.size(); i-- > 0;) {
            if (exclusif)
                pile_.push_back(
                    Entree{std::move(std::get<Element>((*exclusif)[i].contenu)), entree.niveau + 1, chemin});
            else
                pile_.push_back(Entree{std::get<Element>(liste[i].contenu), entree.niveau + 1, chemin});
        }
    }

    bool requeteEchouee(const Entree& entree, AXError code) {
        if (entree.niveau == 0) {
            passe_.erreur = "lecture de l'application : " + nomErreur(code);
            return false;
        }
        if (code == kAXErrorCannotComplete && ++expirations_ >= EXPIRATIONS_MAX) {
            passe_.tronque = true;
            passe_.erreur = "passe interrompue : Premiere ne répond pas (" + nomErreur(kAXErrorCannotComplete) + " ×" +
                            std::to_string(expirations_) + ")";
            return false;
        }
        return true;
    }

    // The application's children, then its windows missing from them.
    std::vector<Element> enfantsDeLApplication(const Element& application, const ValeurOpt& valeur) {
        std::vector<Element> enfants;
        if (const Tableau* t = elementsSeuls(valeur))
            for (const Valeur& v : *t) enfants.push_back(*v.si<Element>());
        ValeurOpt fenetres;
        if (plateforme().copierValeur(application, "AXWindows", fenetres) != kAXErrorSuccess) return enfants;
        const Tableau* t = elementsSeuls(fenetres);
        if (!t) return enfants;
        passe_.fenetres = static_cast<int64_t>(t->size());
        for (const Valeur& v : *t) {
            const Element& f = *v.si<Element>();
            if (std::none_of(enfants.begin(), enfants.end(), [&](const Element& e) { return memeElement(e, f); }))
                enfants.push_back(f);
        }
        return enfants;
    }

    void noterAncres(const Element& element, std::string_view role, const LectureAttributs& l) {
        if (role == "AXTextField"sv) {
            etat.dernierChamp = element;
        } else if (role == "AXButton"sv) {
            std::string_view nom = nomDeBouton(l);
            if (nom == "Capturer" && etat.dernierChamp)
                passe_.ancres.barre = etat.dernierChamp;
            else if (nom.starts_with("≡") && passe_.ancres.barre && !passe_.ancres.statut)
                passe_.ancres.statut = element;
        }
    }

    const std::string& segment(uint32_t i) {
        Chemin& c = chemins_[i];
        if (!c.segment) {
            std::string lib = libelleDe(c.titre, c.description);
            c.segment = (c.role.empty() ? "?" : c.role) + (lib.empty() ? "" : " « " + lib + " »");
        }
        return *c.segment;
    }

    // The path text of a zone: its ancestors' segments from level 1 down to its parent, the
    // last NIVEAUX_CHEMIN of them.
    std::string texteDuChemin(uint32_t chemin) {
        std::vector<uint32_t> segments;
        for (uint32_t i = chemin; i != SANS_CHEMIN; i = chemins_[i].parent) segments.push_back(i);
        std::string texte = segments.size() > static_cast<size_t>(NIVEAUX_CHEMIN) ? "… › " : "";
        size_t gardes = std::min(segments.size(), static_cast<size_t>(NIVEAUX_CHEMIN));
        for (size_t k = gardes; k-- > 0;) {
            texte += segment(segments[k]);
            if (k > 0) texte += " › ";
        }
        return texte;
    }

    const PolitiqueDePasse& politique_;
    std::vector<Entree> pile_;
    std::deque<Chemin> chemins_;  // never moved as it grows
    LectureAttributs lecture_;
    Passe passe_;
    int64_t expirations_ = 0;
    Date debut_;
};

}  // namespace

PolitiqueDePasse politiqueDePasse(const Element& application) {
    std::vector<std::string> fermes{std::string(ROLE_ZONE)};
    fermes.insert(fermes.end(), ROLES_IGNORES.begin(), ROLES_IGNORES.end());
    return {application, ATTRS_NOEUD, std::move(fermes), PROFONDEUR_MAX, NOEUDS_MAX, std::string(ROLE_ZONE)};
}

Passe passeComplete(const PolitiqueDePasse& politique) { return Parcours(politique).executer(); }

Passe passeComplete(const Element& application) { return passeComplete(politiqueDePasse(application)); }

}  // namespace tarmilo
