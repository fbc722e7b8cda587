// The backend's state (atspi_contexte.h): elements and their identity, objects named by their
// connection's unique name, applications named by their process (resolved to their bus name at
// each use); and what the operations of a pass, of the reads announced and of the announcements
// hand to the parts. Its reads are in atspi_contexte_lectures.cpp.
#include "platform/linux/atspi_contexte.h"

namespace tarmilo::linux_ {

// --- Elements ------------------------------------------------------------------------------------

bool ElementAtspi::egal(const ElementPlateforme& autre) const {
    auto* b = dynamic_cast<const ElementAtspi*>(&autre);
    return b && b->ctx == ctx && ctx->memeElement(*this, *b);
}

Element Contexte::objet(Ref r) {
    r.bus = annuaire.proprietaire(r.bus);
    return std::make_shared<ElementAtspi>(shared_from_this(), Genre::Objet, 0, std::move(r));
}

Element Contexte::application(int32_t pid) {
    return std::make_shared<ElementAtspi>(shared_from_this(), Genre::Application, pid, Ref{});
}

Valeur Contexte::tableauElements(const std::vector<Ref>& refs) {
    Tableau t;
    t.reserve(refs.size());
    for (const Ref& r : refs) t.push_back(objet(r));
    return t;
}

// What was learnt of the bus belongs to one connection: a new one starts afresh.
void Contexte::oublierSiReconnecte() {
    const std::string nom = bus.nomUnique();
    if (nom == connexionConnue) return;
    connexionConnue = nom;
    annuaire.oublier();
    fiches.oublierTout();
    appels.oublier();
    suivi.oublier();
    miroir.oublier();
}

AXError Contexte::resoudre(const ElementAtspi& e, Ref& sortie, bool rafraichir) {
    switch (e.genre) {
        case Genre::Objet: sortie = e.ref; return kAXErrorSuccess;
        case Genre::Application: {
            AXError code = annuaire.busPourPid(e.pid, sortie.bus, rafraichir);
            sortie.chemin = RACINE;
            return code;
        }
        default: return kAXErrorIllegalArgument;
    }
}

bool Contexte::memeElement(const ElementAtspi& a, const ElementAtspi& b) {
    if (a.genre != b.genre) {
        if (a.genre == Genre::Systeme || b.genre == Genre::Systeme) return false;
        const ElementAtspi& app = a.genre == Genre::Application ? a : b;
        const ElementAtspi& obj = a.genre == Genre::Application ? b : a;
        int32_t pid = 0;
        return obj.ref.chemin == RACINE && annuaire.pidConnexion(obj.ref.bus, pid) == kAXErrorSuccess && pid == app.pid;
    }
    switch (a.genre) {
        case Genre::Systeme: return true;
        case Genre::Application: return a.pid == b.pid;
        default: return a.ref == b.ref;
    }
}

// --- The pass, the reads announced, the announcements ---------------------------------------------

// Refreshes the mirror for the pass `politique` announces. An application that registered again
// under a new bus name since is read there.
void Contexte::commencerPasse(const ElementAtspi& application, const PolitiqueDePasse& politique) {
    oublierSiReconnecte();
    annuaire.oublierLesPartis();
    Ref r;
    const bool resolue = resoudre(application, r) == kAXErrorSuccess;
    if (miroir.commencerPasse(resolue ? &r : nullptr, politique) == kAXErrorInvalidUIElement) {
        const Ref ancienne = r;
        if (resoudre(application, r, true) == kAXErrorSuccess && !(r == ancienne)) miroir.commencerPasse(&r, politique);
    }
}

// The events that came since are taken in first: an element announced ended since is not asked.
void Contexte::annoncerLectures(const std::vector<Ref>& refs, const std::vector<std::string>& noms) {
    bus.vidanger();
    std::vector<Ref> vivants;
    for (const Ref& r : refs)
        if (!fiches.defunt(r)) vivants.push_back(r);
    appels.annoncer(vivants, besoinsDe(noms) & ~B_APPLICATION);
}

// The application's trees are followed with the announcements' events while it is listened to;
// the trees themselves are those the passes reach (atspi_suivi.cpp), its own from now on.
// Gives whether everything asked for is listened to.
bool Contexte::ecouterAnnonces(std::optional<int32_t> pid, const std::vector<Ref>& elements, bool fenetres) {
    const bool x = annonces.ecouter(pid.has_value(), elements, fenetres);
    std::string busApplication;
    const bool connue = pid && annuaire.busPourPid(*pid, busApplication, false) == kAXErrorSuccess;
    suivi.ecouter(connue ? &busApplication : nullptr, pid.has_value());
    return x && bus.suiviComplet();
}

}  // namespace tarmilo::linux_
