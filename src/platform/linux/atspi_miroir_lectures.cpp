// The calls that refresh the mirror's elements (atspi_miroir.h): each kind of request of a level
// asked of all its elements at once (atspi_lots.h), and the replies noted in their nodes.
#include <algorithm>
#include <map>
#include <utility>

#include "platform/linux/atspi_boites.h"
#include "platform/linux/atspi_miroir.h"
#include "platform/linux/atspi_miroir_noeud.h"

namespace tarmilo::linux_ {
namespace {

constexpr double PRISE_NOUVELLE = 30.0;  // seconds a new childless element may still be a socket to fill

}  // namespace

// Role, states, name, description and child count of each element of `refs`, and the states
// alone of each of `etatsSeuls`, asked all at once.
void Miroir::lireProprietes(const std::vector<Ref>& refs, const std::vector<Ref>& etatsSeuls) {
    std::vector<std::pair<Ref, std::vector<unsigned>>> quoi;
    quoi.reserve(refs.size() + etatsSeuls.size());
    for (const Ref& r : refs) quoi.emplace_back(r, std::vector<unsigned>{B_ROLE, B_ETATS, B_PROPRIETES});
    for (const Ref& r : etatsSeuls) quoi.emplace_back(r, std::vector<unsigned>{B_ETATS});
    lots_.demanderChacun(quoi, [&](size_t i, const Reponse* rep) {
        if (i < refs.size())
            noterProprietes(refs[i], rep);
        else
            noterEtats(etatsSeuls[i - refs.size()], *rep);
    });
}

// The role, states and properties `rep` read of `r`. Properties that do not come in time (a name
// of megabytes) cost the element its name, description and child count, not its place: its
// children are read still, and the pass did not have all it asked.
void Miroir::noterProprietes(const Ref& r, const Reponse* rep) {
    Noeud& n = noeud(r);
    bool& defunt = fiches_.fiche(r).defunt;
    n.passeProprietes = n.passeEtats = generation_;
    n.gardeProprietes = false;
    if (n.apparu == 0) n.apparu = debutPasse_;
    const AXError echecProprietes = rep[2].code == kAXErrorCannotComplete ? kAXErrorSuccess : rep[2].code;
    n.echec = codeGlobal({rep[0].code, rep[1].code, echecProprietes});
    if (n.echec) return;
    n.codeRole = rep[0].code;
    n.codeProprietes = rep[2].code;
    n.role = n.codeRole ? 0u : rep[0].corps.enfant(0).u32().value_or(0u);
    n.etats = rep[1].code ? Etats{} : etatsDe(rep[1].corps.enfant(0));
    if (!rep[1].code) defunt = n.etats.a(ATSPI_STATE_DEFUNCT);
    // Chromium's bridge still answers for an element that ended: no role, the defunct state.
    if (defunt) {
        echouer(n, kAXErrorInvalidUIElement);
        return;
    }
    const Arg proprietes = rep[2].corps.enfant(0);
    n.nom = nomDe(proprietes.entree("Name"));
    n.description = nomDe(proprietes.entree("Description"));
    const int32_t avant =
        std::exchange(n.nbEnfants, n.codeProprietes ? -1 : nombreEnfants(proprietes.entree("ChildCount")));
    if (n.nbEnfants != avant) n.gardeEnfants = false;
    if (n.nbEnfants == 0) {
        n.enfants.clear();
        n.nbListes = 0;
        n.codeEnfants = kAXErrorSuccess;
    }
    n.gardeProprietes = !n.codeProprietes && suivi_.suivi(r.bus) && !n.etats.a(ATSPI_STATE_TRANSIENT) &&
                        (!estZone(n) || annonceSonNom(r));
}

// Whether the tree of `r` tells of a new name of its web areas. A web area's name is not the
// title of its zone, which the tick reads of the application; it is kept only where a new one
// is announced, so that what a pass is served is what the application says.
bool Miroir::annonceSonNom(const Ref& r) const {
    const std::string* boite = annuaire_.boiteAOutils(r.bus);
    return boite && annonceLesTitres(*boite);
}

// The states `rep` read of `r`, whose other properties are kept: an element gone, or that did
// not answer, fails as a whole read would; one whose states cannot be had is read whole at its
// next pass.
void Miroir::noterEtats(const Ref& r, const Reponse& rep) {
    Noeud& n = noeud(r);
    if (AXError c = codeGlobal({rep.code})) {
        echouer(n, c);
        return;
    }
    if (rep.code) {
        n.gardeProprietes = false;
        return;
    }
    n.etats = etatsDe(rep.corps.enfant(0));
    n.passeEtats = generation_;
    bool& defunt = fiches_.fiche(r).defunt;
    defunt = n.etats.a(ATSPI_STATE_DEFUNCT);
    if (defunt) echouer(n, kAXErrorInvalidUIElement);
}

// The children of each element, asked all at once; an element that lists fewer children than
// it counts (a socket holding another application's tree) has them asked one by one.
void Miroir::lireEnfants(const std::vector<Ref>& refs) {
    lots_.demander(refs, {B_ENFANTS}, [this](const Ref& r, const Reponse* reponse) {
        const Reponse& rep = *reponse;
        Noeud& n = noeud(r);
        n.passeEnfants = generation_;
        n.gardeEnfants = false;
        n.enfants.clear();
        n.codeEnfants = rep.code;
        if (AXError c = codeGlobal({rep.code})) echouer(n, c);
        if (rep.code) return;
        n.enfants = refsDe(rep.corps.enfant(0));
        n.nbListes = n.enfants.size();
        const bool complets = n.nbEnfants <= static_cast<int32_t>(n.enfants.size());
        if (!complets) n.codeEnfants = appels_.completerParIndex(r, n.nbEnfants, n.enfants);
        n.gardeEnfants = complets && suivi_.suivi(r.bus) && !n.etats.a(ATSPI_STATE_MANAGES_DESCENDANTS);
        if (AXError c = codeGlobal({n.codeEnfants})) echouer(n, c);
    });
}

// The elements of `lot`, kept by events with no child, that count children now, in a tree whose
// toolkit embeds other trees in sockets without telling (avecPrises). A socket is filled a moment
// after it appears (a new tab's web view, 0.4 s after the tab in Epiphany): the childless
// elements of a container's role (peutEtrePrise) that appeared within PRISE_NOUVELLE are asked
// their child count at every pass, the others at the pass that checks every element's children;
// all at once. Those that count children now are read again whole in this pass.
std::vector<Ref> Miroir::prisesOccupees(const std::vector<Ref>& lot) {
    std::vector<Ref> sansEnfant, occupees;
    for (const Ref& r : lot) {
        const std::string* boite = annuaire_.boiteAOutils(r.bus);
        if (!boite || !avecPrises(*boite)) continue;
        const Noeud& n = noeud(r);
        const bool aVerifier = revision_ || debutPasse_ - n.apparu < PRISE_NOUVELLE;
        if (!n.echec && n.passeProprietes != generation_ && n.nbEnfants == 0 && peutEtrePrise(n.role) && aVerifier)
            sansEnfant.push_back(r);
    }
    lots_.demander(sansEnfant, {B_NOMBRE}, [&](const Ref& r, const Reponse* rep) {
        if (rep->code || nombreEnfants(rep->corps.enfant(0)) != 0) occupees.push_back(r);
    });
    return occupees;
}

// The elements among `refs`, kept by events, whose children are no longer those they listed
// (or that did not answer): each is asked for its children, all at once.
std::vector<Ref> Miroir::enfantsChanges(const std::vector<Ref>& refs) {
    std::vector<Ref> changes;
    lots_.demander(refs, {B_ENFANTS}, [&](const Ref& r, const Reponse* rep) {
        const Noeud& n = noeud(r);
        const std::vector<Ref> liste = rep->code ? std::vector<Ref>{} : refsDe(rep->corps.enfant(0));
        const bool memes = !rep->code && liste.size() == n.nbListes && n.nbListes <= n.enfants.size() &&
                           std::equal(liste.begin(), liste.end(), n.enfants.begin());
        if (!memes) changes.push_back(r);
    });
    return changes;
}

// The calls of the attributes the pass asks besides those the mirror keeps, for each element of
// `refs` that answered this pass and has not had them yet: the calls of an interface it lacks
// answer unsupported without being made. The elements whose interfaces are not known yet ask
// them first, all at once; then the elements are asked by kind of interfaces offered, all at
// once each. A call that fails the whole read (element gone, no answer) fails the element's.
void Miroir::lireFrais(const std::vector<Ref>& refs) {
    if (!prevue_.besoinsFrais) return;
    std::vector<Ref> aLire, inconnues;
    for (const Ref& r : refs) {
        const Noeud& n = noeud(r);
        if (n.echec || n.passeFrais == generation_) continue;
        aLire.push_back(r);
        if ((prevue_.besoinsFrais & PAR_INTERFACE) && !fiches_.interfaces(r)) inconnues.push_back(r);
    }
    lots_.demander(inconnues, {B_INTERFACES}, [this](const Ref& r, const Reponse* rep) {
        if (rep->code == kAXErrorSuccess) fiches_.noterInterfaces(r, masqueInterfaces(rep->corps.enfant(0)));
    });
    std::map<unsigned, std::vector<Ref>> parOffertes;
    for (const Ref& r : aLire) parOffertes[fiches_.interfaces(r).value_or(0u)].push_back(r);
    for (const auto& [offertes, lot] : parOffertes) {
        const unsigned besoins = prevue_.besoinsFrais & ~(PAR_INTERFACE & ~offertes);
        const std::vector<unsigned> uns = besoinsUnParUn(besoins);
        lots_.demander(lot, uns, [&](const Ref& r, const Reponse* rep) {
            Noeud& n = noeud(r);
            n.passeFrais = generation_;
            n.frais = {};
            std::vector<AXError> codes;
            for (size_t i = 0; i < uns.size(); ++i) {
                n.frais.poser(uns[i], rep[i]);
                codes.push_back(rep[i].code);
            }
            for (unsigned b : besoinsUnParUn(prevue_.besoinsFrais & ~besoins))
                n.frais.poser(b, {kAXErrorAttributeUnsupported, {}});
            if (AXError c = codeGlobal(codes)) echouer(n, c);
        });
    }
}

}  // namespace tarmilo::linux_
