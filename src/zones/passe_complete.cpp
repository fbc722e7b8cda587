#include "zones/passe_complete.h"

#include <algorithm>
#include <memory>

#include "access/lecture.h"
#include "access/plateforme.h"
#include "frame/etat.h"
#include "output/erreurs.h"

namespace tarmilo {
namespace {

// A path shared by the children of one element: its last segment and the path above it.
struct Chemin {
    std::string segment;
    std::shared_ptr<const Chemin> parent;
};
using CheminPartage = std::shared_ptr<const Chemin>;

struct Entree {
    Element element;
    int64_t niveau;
    CheminPartage chemin;
};

// The path text of a zone: its ancestors' segments from level 1 down to its parent.
std::string texteDuChemin(const CheminPartage& chemin) {
    std::vector<const std::string*> segments;
    for (const Chemin* c = chemin.get(); c; c = c->parent.get()) segments.push_back(&c->segment);
    std::string texte = segments.size() > static_cast<size_t>(NIVEAUX_CHEMIN) ? "… › " : "";
    size_t gardes = std::min(segments.size(), static_cast<size_t>(NIVEAUX_CHEMIN));
    for (size_t i = gardes; i-- > 0;) {
        texte += *segments[i];
        if (i > 0) texte += " › ";
    }
    return texte;
}

std::string libelle(const LectureAttributs& l) {
    std::string titre = tronquer(texte(l.valeurs[1]));
    return titre.empty() ? tronquer(texte(l.valeurs[2])) : titre;
}

std::string nomDeBouton(const LectureAttributs& l) {
    std::string titre = texte(l.valeurs[1]);
    return titre.empty() ? texte(l.valeurs[2]) : titre;
}

// The members of an array when every one of them is an element; otherwise none.
std::vector<Element> elementsDe(const ValeurOpt& valeur) {
    std::vector<Element> elements;
    const Tableau* t = valeur ? valeur->tableau() : nullptr;
    if (!t) return elements;
    elements.reserve(t->size());
    for (const Valeur& v : *t) {
        auto e = v.si<Element>();
        if (!e || !*e) return {};
        elements.push_back(*e);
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
        LectureAttributs l = lireAttributs(entree.element, ATTRS_NOEUD);
        ++passe_.noeuds;
        if (l.erreur != kAXErrorSuccess) return requeteEchouee(entree, l.erreur);

        std::string role = texte(l.valeurs[0]);
        std::vector<Element> enfants = elementsDe(l.valeurs[3]);
        if (entree.niveau == 0) ajouterFenetres(entree.element, enfants);
        if ((entree.niveau == 1 || entree.niveau == 2) && passe_.arbre.size() < 80)
            passe_.arbre.push_back(
                {{"niv", entree.niveau}, {"role", role}, {"libelle", libelle(l)}, {"enfants", enfants.size()}});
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
        if (entree.niveau > 0) {
            std::string lib = libelle(l);
            std::string segment = (role.empty() ? "?" : role) + (lib.empty() ? "" : " « " + lib + " »");
            chemin = std::make_shared<const Chemin>(Chemin{std::move(segment), entree.chemin});
        }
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
    Passe passe_;
    int64_t expirations_ = 0;
    Date debut_;
};

}  // namespace

Passe passeComplete(const Element& application) { return Parcours(application).executer(); }

}  // namespace tarmilo
