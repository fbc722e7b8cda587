// The mirror of the tree a full pass reads (atspi_miroir.cpp; the calls that refresh its
// elements, atspi_miroir_lectures.cpp): what the pass asks of each element it reaches, refreshed
// when the pass starts, in the pass's own order and bounds, kept between passes by the followed
// trees' events, and served to the pass's reads until it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "access/plateforme.h"
#include "platform/linux/atspi_annuaire.h"
#include "platform/linux/atspi_appels.h"
#include "platform/linux/atspi_attributs.h"
#include "platform/linux/atspi_fiches.h"
#include "platform/linux/atspi_lots.h"
#include "platform/linux/atspi_suivi.h"
#include "platform/linux/atspi_valeurs.h"

namespace tarmilo::linux_ {

struct Parcours;

// The pass in progress, as the core announced it: what it asks of each element, the roles it
// does not enter, its limits; and the calls the mirror makes for every element it reaches at each
// pass, for the asked attributes it does not keep between passes.
struct PassePrevue {
    std::vector<std::string> attributs;
    std::vector<std::string> rolesFermes;
    std::string roleZone;
    int64_t profondeurMax = 0, noeudsMax = 0;
    unsigned besoinsFrais = 0;
};

// What the mirror holds of an element (atspi_miroir_noeud.h).
struct Noeud;

// How the values the mirror serves are made: references as elements, and the replies of the
// calls of attribute `nom` of `r` as its value.
struct Traduction {
    std::function<Valeur(const std::vector<Ref>& refs)> elements;
    std::function<Valeur(const std::string& nom, const Ref& r, const Lecture& l)> valeur;
};

// Whether attribute `nom` is one the mirror keeps between passes, its changes told by events.
bool gardeParLeMiroir(const std::string& nom);

class Miroir {
public:
    Miroir(Bus& bus, Annuaire& annuaire, Appels& appels, Lots& lots, Fiches& fiches, Suivi& suivi)
        : bus_(bus), annuaire_(annuaire), appels_(appels), lots_(lots), fiches_(fiches), suivi_(suivi) {}

    // Forgets the pass: a new connection starts afresh (its elements are forgotten with their
    // facts, its trees no longer followed).
    void oublier();
    // Starts the pass `politique` announces, from application root `racine` (none: the
    // application is not found, and the pass reads nothing of the mirror): the mirror is
    // refreshed. Gives the code of the root's read (kAXErrorInvalidUIElement: it is gone).
    AXError commencerPasse(const Ref* racine, const PolitiqueDePasse& politique);
    // Ends the pass: gives whether every element its refresh reached answered in time.
    bool finirPasse();
    // What event `c` of a followed tree changes of the mirror; gives whether its element is in
    // the mirror.
    bool noterChangement(const Changement& c);

    // Reads attributes `noms` of `r` as the pass in progress has them, their values made by
    // `traduction`: none when the mirror cannot answer them all, else the code of the whole read.
    std::optional<AXError> servir(const Ref& r, const std::vector<std::string>& noms, Tableau& sortie,
                                  const Traduction& traduction) const;
    // The children of application root `app` that are windows, in its order, as the pass in
    // progress has them; none when it does not have them all.
    std::optional<std::vector<Ref>> fenetres(const Ref& app) const;
    size_t taille() const { return fiches_.nombreReflets(); }
    // Forgets all that is kept of `r` (found gone); its parent reads its children again at the
    // next pass.
    void oublierElement(const Ref& r);

private:
    const Noeud* noeudDeLaPasse(const Ref& r) const;
    std::vector<Ref> enfantsMontres(const Ref& parent, const Noeud& n) const;
    bool sert(const std::string& nom) const;
    Noeud& noeud(const Ref& r);
    const Noeud* trouver(const Ref& r) const;
    Noeud* trouver(const Ref& r);
    void ouvrirPasse(const Ref& racine);
    std::set<std::string> actualiser(const Ref& racine);
    void actualiserLot(const std::vector<Ref>& lot, Parcours& parcours, const std::vector<Ref>& aussi,
                       const std::vector<Ref>& etatsAussi);
    std::vector<Ref> enfantsRetrouves(const std::vector<Ref>& lot, Parcours& parcours);
    void noterPorteursDeZones(const std::vector<Ref>& niveau);
    void noterPile(const Ref& porteur);
    std::vector<Ref> niveauSuivant(const Ref& racine, const std::vector<Ref>& niveau, Parcours& parcours);
    void garderCeQueLaPasseLit(const Ref& racine, std::vector<Ref>& suivant, Parcours& parcours);
    void atteindreEnfants(const Ref& parent, const Noeud& n, Parcours& parcours, std::vector<Ref>& sortie,
                          size_t borne);
    void atteindre(Noeud& n, const Ref& parent, Parcours& parcours) const;
    const Ref* parentAtteint(const Ref& r) const;
    void oublierLesNonAtteints();
    bool estZone(const Noeud& n) const;
    void douterDuParent(const Noeud& n);
    void lireProprietes(const std::vector<Ref>& refs, const std::vector<Ref>& etatsSeuls = {});
    bool annonceSonNom(const Ref& r) const;
    bool aReviser(const Ref& r) const;
    void noterProprietes(const Ref& r, const Reponse* rep);
    void noterEtats(const Ref& r, const Reponse& rep);
    void lireEnfants(const std::vector<Ref>& refs);
    std::vector<Ref> enfantsChanges(const std::vector<Ref>& refs);
    std::vector<Ref> prisesOccupees(const std::vector<Ref>& lot);
    void lireFrais(const std::vector<Ref>& refs);

    Bus& bus_;
    Annuaire& annuaire_;
    Appels& appels_;
    Lots& lots_;
    Fiches& fiches_;                    // the elements the mirror holds are those whose facts have its node
    Suivi& suivi_;                      // what is read of a followed tree is kept on the word of its events
    double derniereRevision_ = -1e300;  // when the children of the whole mirror were last checked
    bool revision_ = false;             // the pass in progress checks them
    std::vector<Ref> porteursDeZones_;  // the parents of the web areas the last pass met
    std::vector<Ref> pilesDeZones_;     // the stacks of pages above them, where stacks are untold
    uint64_t generation_ = 0;           // of the pass in progress
    bool passeOuverte_ = false;
    bool passeComplete_ = true;  // every element the refresh reached answered in time
    PassePrevue prevue_;
    double debutPasse_ = 0;
};

}  // namespace tarmilo::linux_
