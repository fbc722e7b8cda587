// The mirror of the tree a full pass reads (atspi_miroir.cpp): what the pass asks of each
// element it reaches, refreshed when the pass starts, in the pass's own order and bounds, kept
// between passes by the followed trees' events, and served to the pass's reads until it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "access/plateforme.h"
#include "platform/linux/atspi_annuaire.h"
#include "platform/linux/atspi_appels.h"
#include "platform/linux/atspi_attributs.h"
#include "platform/linux/atspi_lots.h"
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

// What a full pass asks of one element: its role, states, name, description, child count and
// children, and the answers of the calls of the other attributes the pass asks (`frais`). The
// first parts are valid for the pass that read them, and beyond while they are kept: until an
// event of its tree says they changed, or a pass finds it must check them (atspi_miroir.cpp);
// `frais` is valid for the pass that read it.
struct Noeud {
    uint32_t role = 0;
    Etats etats;
    std::string nom, description;
    int32_t nbEnfants = -1;  // -1 when not told
    std::vector<Ref> enfants;
    size_t nbListes = 0;              // of `enfants`, those the element listed (the others were asked by index)
    AXError echec = kAXErrorSuccess;  // the whole read failed (element gone, no answer)
    AXError codeRole = kAXErrorSuccess, codeProprietes = kAXErrorSuccess, codeEnfants = kAXErrorSuccess;
    Lecture frais;
    uint64_t passeProprietes = 0, passeEnfants = 0, passeFrais = 0;  // generation of the pass that read each part
    bool gardeProprietes = false, gardeEnfants = false;              // kept by events since then
    uint64_t vu = 0;      // generation of the last pass that reached the element
    std::string parent;   // key of the element it was reached from, the root's none
    double apparu = 0;    // start of the pass that first read it (monotonic seconds)
    bool defunt = false;  // the element ended (told by an event, or its defunct state read)
};

// Whether attribute `nom` is one the mirror keeps between passes, its changes told by events.
bool gardeParLeMiroir(const std::string& nom);

class Miroir {
public:
    // `surChangement` is told of each event of a followed tree, and whether its element is in
    // the mirror.
    Miroir(Bus& bus, Annuaire& annuaire, Appels& appels, Lots& lots,
           std::function<void(const Changement&, bool)> surChangement)
        : bus_(bus), annuaire_(annuaire), appels_(appels), lots_(lots), surChangement_(std::move(surChangement)) {}

    // Forgets everything: a new connection starts afresh.
    void oublier();
    // Starts the pass `politique` announces, from application root `racine` (none: the
    // application is not found, and the pass reads nothing of the mirror): the mirror is
    // refreshed. Gives the code of the root's read (kAXErrorInvalidUIElement: it is gone).
    AXError commencerPasse(const Ref* racine, const PolitiqueDePasse& politique);
    // Ends the pass: gives whether every element its refresh reached answered in time.
    bool finirPasse();
    // Follows the trees of the application served by `busApplication` (none: the trees the
    // passes reached only), with the announcements' events when `annonces`.
    void ecouter(const std::string* busApplication, bool annonces);

    // The element as the pass in progress has it, when it has all of it.
    const Noeud* noeudDeLaPasse(const Ref& r) const;
    // The children of `parent`, read as `n`, as the pass sees them (a hidden web area left out).
    std::vector<Ref> enfantsMontres(const Ref& parent, const Noeud& n) const;
    // Whether the mirror answers attribute `nom` during the pass: one it keeps, or one the pass asks.
    bool sert(const std::string& nom) const;
    // The pass in progress as the core announced it.
    const PassePrevue& prevue() const { return prevue_; }
    // Whether an event told that `r` ended.
    bool estDefunt(const Ref& r) const;
    size_t taille() const { return noeuds_.size(); }
    size_t nombreArbres() const { return arbresAtteints_.size(); }
    // Forgets `r` (found gone); its parent reads its children again at the next pass.
    void oublierNoeud(const Ref& r);

private:
    void ouvrirPasse(const Ref& racine);
    std::set<std::string> actualiser(const Ref& racine);
    void actualiserLot(const std::vector<Ref>& lot, Parcours& parcours, const std::vector<Ref>& aussi,
                       const std::vector<Ref>& etatsAussi);
    std::vector<Ref> enfantsRetrouves(const std::vector<Ref>& lot, Parcours& parcours);
    void noterPorteursDeZones(const std::vector<Ref>& niveau, const Parcours& parcours);
    void noterPile(const Ref& porteur, const Parcours& parcours);
    std::vector<Ref> niveauSuivant(const Ref& racine, const std::vector<Ref>& niveau, Parcours& parcours);
    void garderCeQueLaPasseLit(const Ref& racine, std::vector<Ref>& suivant, Parcours& parcours);
    void atteindreEnfants(const Ref& parent, Parcours& parcours, std::vector<Ref>& sortie, size_t borne);
    void rattacher(const std::vector<Ref>& refs, const Parcours& parcours);
    void oublierLesNonAtteints();
    bool estZone(const Noeud& n) const;
    void douterDuParent(const Noeud& n);
    void suivre(std::set<std::string> arbres);
    void suivreLesVoulus();
    std::set<std::string> atteindreArbres(const std::set<std::string>& arbres, double quand);
    bool noterChangement(const Changement& c);
    void lireProprietes(const std::vector<Ref>& refs, const std::vector<Ref>& etatsSeuls = {});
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
    std::function<void(const Changement&, bool)> surChangement_;
    std::unordered_map<std::string, Noeud> noeuds_;  // by bus name followed by object path
    std::set<std::string> arbresVoulus_;             // the trees whose events are asked for
    std::set<std::string> arbresSuivis_;             // those whose events come: they keep the mirror
    std::map<std::string, double> arbresAtteints_;   // bus name → when a pass last reached the tree
    bool annonces_ = false;                          // the announcements' events are asked for too
    double derniereRevision_ = -1e300;               // when the children of the whole mirror were last checked
    bool revision_ = false;                          // the pass in progress checks them
    std::vector<Ref> porteursDeZones_;               // the parents of the web areas the last pass met
    std::vector<Ref> pilesDeZones_;                  // the stacks of pages above them, where stacks are untold
    uint64_t generation_ = 0;                        // of the pass in progress
    bool passeOuverte_ = false;
    bool passeComplete_ = true;  // every element the refresh reached answered in time
    PassePrevue prevue_;
    double debutPasse_ = 0;
};

}  // namespace tarmilo::linux_
