#include "zones/passe_complete.h"

#include <algorithm>
#include <memory>

#include "access/lecture.h"
#include "access/plateforme.h"
#include "frame/etat.h"
#include "output/erreurs.h"

namespace tarmilo {
namespace {

// A path shared by the children of one element: what its last segment is made of, and the
// path above it. Segments are only written out for the paths that lead to a zone.
struct Chemin {
    std::string role;
    ValeurOpt titre, description;
    std::shared_ptr<const Chemin> parent;
    mutable std::optional<std::string> segment;  // written out once, for the first zone below
};
using CheminPartage = std::shared_ptr<const Chemin>;

struct Entree {
    Element element;
    int64_t niveau;
    CheminPartage chemin;
};

// The path text of a zone: its ancestors' segments from level 1 down to its parent.
std::string libelle(const ValeurOpt& titre, const ValeurOpt& description) {
    std::string t = tronquer(texte(titre));
    return t.empty() ? tronquer(texte(description)) : t;
}

const std::string& segment(const Chemin& c) {
    if (!c.segment) {
        std::string lib = libelle(c.titre, c.description);
        c.segment = (c.role.empty() ? "?" : c.role) + (lib.empty() ? "" : " « " + lib + " »");
    }
    return *c.segment;
}

std::string texteDuChemin(const CheminPartage& chemin) {
    std::vector<const Chemin*> segments;
    for (const Chemin* c = chemin.get(); c; c = c->parent.get()) segments.push_back(c);
    std::string texte = segments.size() > static_cast<size_t>(NIVEAUX_CHEMIN) ? "… › " : "";
    size_t gardes = std::min(segments.size(), static_cast<size_t>(NIVEAUX_CHEMIN));
    for (size_t i = gardes; i-- > 0;) {
        texte += segment(*segments[i]);
        if (i > 0) texte += " › ";
    }
    return texte;
}

std::string nomDeBouton(const LectureAttributs& l) {
    std::string titre = texte(l.valeurs[1]);
    return titre.empty() ? texte(l.valeurs[2]) : titre;
}

// The members of an array when every one of them is an element; otherwise none.
std::vector<Element> elementsDe(ValeurOpt& valeur) {
    std::vector<Element> elements;
    const Tableau* t = valeur ? valeur->tableau() : nullptr;
    if (!t) return elements;
    Tableau* exclusif = valeur->tableauExclusif();
    elements.reserve(t->size());
    for (size_t i = 0; i < t->size(); ++i) {
        auto e = (*t)[i].si<Element>();
        if (!e || !*e) return {};
        elements.push_back(exclusif ? std::move(std::get<Element>((*exclusif)[i].contenu)) : *e);
    }
    return elements;
}

bool roleIgnore(const std::string& role) {
    return std::find(ROLES_IGNORES.begin(), ROLES_IGNORES.end(), role) != ROLES_IGNORES.end();
}

class Parcours {
public:
    explicit Parcours(const Element& application) {
        etat.dernierChamp.reset();
        debut_ = plateforme().maintenant();
        pile_.push_back({application, 0, nullptr});
    }

    Passe executer() {
        while (!pile_.empty() && visiter()) {
        }
        passe_.ms = static_cast<int64_t>((plateforme().maintenant() - debut_) * 1000.0);
        return std::move(passe_);
    }

private:
    // Reads one element; false when the pass is over.
    bool visiter() {
        Entree entree = std::move(pile_.back());
        pile_.pop_back();
        if (passe_.noeuds >= NOEUDS_MAX) {
            passe_.tronque = true;
            return false;
        }
        LectureAttributs& l = lecture_;
        lireAttributs(entree.element, ATTRS_NOEUD, l);
        ++passe_.noeuds;
        if (l.erreur != kAXErrorSuccess) return requeteEchouee(entree, l.erreur);

        std::string role = texte(l.valeurs[0]);
        std::vector<Element> enfants = elementsDe(l.valeurs[3]);
        if (entree.niveau == 0) ajouterFenetres(entree.element, enfants);
        if ((entree.niveau == 1 || entree.niveau == 2) && passe_.arbre.size() < 80)
            passe_.arbre.push_back(
                {{"niv", entree.niveau}, {"role", role}, {"libelle", libelle(l.valeurs[1], l.valeurs[2])}, {"enfants", enfants.size()}});
        noterAncres(entree.element, role, l);

        if (role == "AXWebArea") {
            passe_.zones.push_back({entree.element, texteDuChemin(entree.chemin)});
            return true;
        }
        if (entree.niveau == 0 && l.erreurs[3] != kAXErrorSuccess) {
            passe_.erreur = "AXChildren de l'application : " + nomErreur(l.erreurs[3]);
            return false;
        }
        if (roleIgnore(role) || entree.niveau >= PROFONDEUR_MAX || enfants.empty()) return true;
        CheminPartage chemin = entree.chemin;
        if (entree.niveau > 0)
            chemin = std::make_shared<const Chemin>(
                Chemin{std::move(role), std::move(l.valeurs[1]), std::move(l.valeurs[2]), entree.chemin, {}});
        for (size_t i = enfants.size(); i-- > 0;) pile_.push_back({std::move(enfants[i]), entree.niveau + 1, chemin});
        return true;
    }

    bool requeteEchouee(const Entree& entree, AXError code) {
        if (entree.niveau == 0) {
            passe_.erreur = "lecture de l'application : " + nomErreur(code);
            return false;
        }
        if (code == kAXErrorCannotComplete && ++expirations_ >= EXPIRATIONS_MAX) {
            passe_.tronque = true;
            passe_.erreur = "passe interrompue : Premiere ne répond pas (" + nomErreur(kAXErrorCannotComplete) +
                            " ×" + std::to_string(expirations_) + ")";
            return false;
        }
        return true;
    }

    // The application's windows missing from its children come after them.
    void ajouterFenetres(const Element& application, std::vector<Element>& enfants) {
        ValeurOpt valeur;
        if (plateforme().copierValeur(application, "AXWindows", valeur) != kAXErrorSuccess) return;
        const Tableau* t = valeur ? valeur->tableau() : nullptr;
        std::vector<Element> fenetres = elementsDe(valeur);
        if (!t || fenetres.size() != t->size()) return;
        passe_.fenetres = static_cast<int64_t>(fenetres.size());
        for (Element& f : fenetres)
            if (std::none_of(enfants.begin(), enfants.end(), [&](const Element& e) { return memeElement(e, f); }))
                enfants.push_back(std::move(f));
    }

    void noterAncres(const Element& element, const std::string& role, const LectureAttributs& l) {
        if (role == "AXTextField") {
            etat.dernierChamp = element;
        } else if (role == "AXButton") {
            std::string nom = nomDeBouton(l);
            if (nom == "Capturer" && etat.dernierChamp)
                passe_.ancres.barre = etat.dernierChamp;
            else if (nom.starts_with("≡") && passe_.ancres.barre && !passe_.ancres.statut)
                passe_.ancres.statut = element;
        }
    }

    std::vector<Entree> pile_;
    LectureAttributs lecture_;
    Passe passe_;
    int64_t expirations_ = 0;
    Date debut_;
};

}  // namespace

Passe passeComplete(const Element& application) { return Parcours(application).executer(); }

}  // namespace tarmilo
