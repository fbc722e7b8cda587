// The native backend of the tarmilo binary on Linux (plateforme_linux.h): each accessibility
// operation checks its arguments and hands the work to the backend's state (atspi_contexte.h).
#include "platform/linux/plateforme_linux.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>

#include "platform/linux/atspi_boites.h"
#include "platform/linux/atspi_bus_dbus.h"
#include "platform/linux/atspi_contexte.h"

namespace tarmilo {
namespace linux_ {
namespace {

// Carries the calls of the generic accessibility interface to one shared context. An opaque
// element is cast back to the backend's own type and its kind checked (system-wide, application or
// object), then the call goes on to the context or to its bus, directory, mirror or announcements.
// A null element, or one made by another backend, casts to null: operations that return a code
// answer kAXErrorIllegalArgument, the others skip it or treat it as absent. Reads of one value go
// through the read of several, and a pass is opened on an application element before it is
// finished on the mirror.
const ElementAtspi* atspi(const Element& e) { return dynamic_cast<const ElementAtspi*>(e.get()); }

}  // namespace

// The bus moves into the context, which every element created here is also given, so they all work
// on the same tables and connection.
PlateformeLinux::PlateformeLinux(std::unique_ptr<Bus> bus) : ctx_(std::make_shared<Contexte>(std::move(bus))) {}
PlateformeLinux::~PlateformeLinux() = default;

TaillesDesTables PlateformeLinux::tailles() const {
    return {ctx_->miroir.taille(), ctx_->fiches.nombreInterfaces(), ctx_->annuaire.taille(),
            ctx_->suivi.nombreArbres()};
}

uint64_t PlateformeLinux::allersRetours() const { return ctx_->bus.allersRetours(); }

bool PlateformeLinux::processusDeConfiance() {
    const bool oui = ctx_->bus.disponible();
    ctx_->oublierSiReconnecte();
    return oui;
}

Element PlateformeLinux::creerElementSysteme() {
    // The pid 0 and the empty reference are placeholders: the kind alone identifies this element,
    // and pidDeElement refuses it before reading either.
    return std::make_shared<ElementAtspi>(ctx_, Genre::Systeme, 0, Ref{});
}

Element PlateformeLinux::creerElementApplication(int32_t pid) { return ctx_->application(pid); }

AXError PlateformeLinux::fixerDelaiMessages(const Element& e, float secondes) {
    const ElementAtspi* a = atspi(e);
    // The finiteness test is needed beside the sign test, because NaN compares false with 0 and
    // would pass as a delay.
    if (!a || !std::isfinite(secondes) || secondes < 0) return kAXErrorIllegalArgument;
    // Zero restores the default: 0 gives DELAI_DEFAUT, 0.5 stays 0.5.
    const double delai = secondes > 0 ? secondes : DELAI_DEFAUT;
    switch (a->genre) {
        case Genre::Systeme: ctx_->annuaire.fixerDelaiGlobal(delai); break;
        case Genre::Application: ctx_->annuaire.fixerDelaiApplication(a->pid, delai); break;
        case Genre::Objet: ctx_->annuaire.fixerDelai(a->ref, delai); break;
    }
    return kAXErrorSuccess;
}

AXError PlateformeLinux::copierValeursMultiples(const Element& e, const std::vector<std::string>& noms,
                                                ValeurOpt& sortie) {
    // Cleared before any check, so that a failed read never leaves the caller an earlier value.
    sortie.reset();
    const ElementAtspi* a = atspi(e);
    if (!a) return kAXErrorIllegalArgument;
    Tableau valeurs;
    AXError code = ctx_->lireElement(*a, noms, valeurs);
    if (code == kAXErrorSuccess) sortie = Valeur(std::move(valeurs));
    return code;
}

void PlateformeLinux::commencerPasse(const PolitiqueDePasse& politique) {
    const ElementAtspi* a = atspi(politique.application);
    // Any other element leaves the call without effect, and the caller is not told.
    if (a && a->genre == Genre::Application) ctx_->commencerPasse(*a, politique);
}

bool PlateformeLinux::finirPasse() { return ctx_->miroir.finirPasse(); }

void PlateformeLinux::annoncerLectures(const std::vector<Element>& elements, const std::vector<std::string>& noms) {
    std::vector<Ref> refs;
    // Application and system-wide elements are dropped, as only objects carry a bus reference.
    for (const Element& e : elements)
        if (const ElementAtspi* a = atspi(e); a && a->genre == Genre::Objet) refs.push_back(a->ref);
    ctx_->annoncerLectures(refs, noms);
}

// Reads a batch of one name. A batch can succeed while an attribute in it failed, the failure then
// standing in the array as an ErreurAX; here it becomes the return code and `sortie` stays empty.
AXError PlateformeLinux::copierValeur(const Element& e, const std::string& nom, ValeurOpt& sortie) {
    ValeurOpt tout;
    AXError code = copierValeursMultiples(e, {nom}, tout);
    sortie.reset();
    if (code != kAXErrorSuccess) return code;
    // `tout` holds a value only after success, so the code must be tested before this dereference.
    const Valeur& v = tout->tableau()->at(0);
    if (const ErreurAX* err = v.si<ErreurAX>()) return err->code;
    sortie = v;
    return kAXErrorSuccess;
}

AXError PlateformeLinux::copierNomsAttributs(const Element& e, ValeurOpt& sortie) {
    sortie.reset();
    const ElementAtspi* a = atspi(e);
    if (!a) return kAXErrorIllegalArgument;
    Tableau noms;
    AXError code = ctx_->nomsAttributs(*a, noms);
    if (code == kAXErrorSuccess) sortie = Valeur(std::move(noms));
    return code;
}

AXError PlateformeLinux::ecrireValeur(const Element& e, const std::string& nom, const Valeur& v) {
    const ElementAtspi* a = atspi(e);
    return a ? ctx_->ecrire(*a, nom, v) : kAXErrorIllegalArgument;
}

AXError PlateformeLinux::copierElementALaPosition(const Element& systeme, float x, float y, Element& sortie) {
    const ElementAtspi* a = atspi(systeme);
    if (!a || a->genre != Genre::Systeme || !std::isfinite(x) || !std::isfinite(y)) return kAXErrorIllegalArgument;
    ctx_->oublierSiReconnecte();
    if (!ctx_->bus.connecte()) return kAXErrorAPIDisabled;
    return ctx_->elementAuPoint(x, y, sortie);
}

AXError PlateformeLinux::pidDeElement(const Element& e, int32_t& pid) {
    const ElementAtspi* a = atspi(e);
    if (!a || a->genre == Genre::Systeme) return kAXErrorIllegalArgument;
    // An application element carries its pid, so this answer needs no bus; an object's pid is
    // looked up from its reference.
    if (a->genre == Genre::Application) {
        pid = a->pid;
        return kAXErrorSuccess;
    }
    ctx_->oublierSiReconnecte();
    return ctx_->annuaire.pidApplication(a->ref, pid);
}

bool PlateformeLinux::ecouterAnnonces(const Ecoute& ecoute) {
    std::optional<int32_t> pid;
    // The pid stays empty when no application element is given.
    if (const ElementAtspi* a = atspi(ecoute.application); a && a->genre == Genre::Application) pid = a->pid;
    std::vector<Ref> refs;
    for (const Element& e : ecoute.elements)
        if (const ElementAtspi* a = atspi(e); a && a->genre == Genre::Objet) refs.push_back(a->ref);
    return ctx_->ecouterAnnonces(pid, refs, ecoute.fenetres);
}

std::vector<std::string> PlateformeLinux::nonAnnonces(const Element& e, const std::vector<std::string>& noms) {
    const ElementAtspi* a = atspi(e);
    const std::string* boite = a && a->genre == Genre::Objet ? ctx_->annuaire.boiteAOutils(a->ref.bus) : nullptr;
    if (!boite) return noms;
    std::vector<std::string> non;
    for (const std::string& nom : noms) {
        const bool titre = nom == "AXTitle" || nom == "AXDescription";
        // Keeps the order of `noms`. With a toolkit that announces titles but not addresses,
        // AXTitle, AXURL, AXRole gives AXURL, AXRole; names other than these three are always
        // returned.
        if (!(titre && annonceLesTitres(*boite)) && !(nom == "AXURL" && annonceLesAdresses(*boite))) non.push_back(nom);
    }
    return non;
}

Annonce PlateformeLinux::attendreAnnonce(double echeance) { return ctx_->annonces.attendre(echeance); }

bool PlateformeLinux::surveillerFin(int descripteur) {
    ctx_->annonces.surveillerFin(descripteur);
    return true;
}

// Signal 0 delivers nothing and only tests the target: 0 when it exists and may be signalled,
// ESRCH when there is none, EPERM when it exists but belongs to another user.
int PlateformeLinux::signalNul(int32_t pid) { return ::kill(pid, 0) == 0 ? 0 : errno; }

double PlateformeLinux::maintenant() {
    using namespace std::chrono;
    // Wall-clock seconds since the epoch, with their fraction; the value can jump when the system
    // clock is set.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace linux_

std::unique_ptr<Plateforme> creerPlateformeNative() {
    return std::make_unique<linux_::PlateformeLinux>(std::make_unique<linux_::BusAccessibilite>());
}

}  // namespace tarmilo
