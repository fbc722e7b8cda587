// Inside the macOS backend: what the followed application announces, heard through one
// accessibility observer (AXObserver) whose run-loop source sits on the run loop of the thread
// that waits, and the monotonic clock the waits are measured on.
#pragma once

#include <ApplicationServices/ApplicationServices.h>

#include <vector>

#include "access/plateforme.h"
#include "platform/macos/ref_cf.h"

namespace tarmilo::macos {

// One notification asked of one element. `inscrite`: the observer holds it, to be removed when it
// is no longer asked for; otherwise the application refused it for good (it never sends it).
struct Inscription {
    Element element;
    CFStringRef notification;  // a constant string
    bool inscrite;
};

class EcouteAnnonces {
public:
    EcouteAnnonces();
    ~EcouteAnnonces();
    EcouteAnnonces(const EcouteAnnonces&) = delete;
    EcouteAnnonces& operator=(const EcouteAnnonces&) = delete;

    // Registers the notifications `ecoute` asks for, removes those it no longer asks for; a new
    // application (or none) lets the observer of the previous one go first. Gives false when
    // something was refused for now (messaging failed): asked again at the next call. Each
    // registration and removal is a message to the application: one that does not answer is
    // asked nothing more until the next call, since every message to it waits out the timeout.
    bool ecouter(const Ecoute& ecoute);
    // Runs the run loop until `monotone()` reaches `echeance` or a notification came; gives the
    // strongest of those that came meanwhile.
    Annonce attendre(double echeance);
    // Seconds on the Mach clock (mach_absolute_time), which never goes back.
    double monotone() const;

private:
    bool observer(const Element& application);
    void oublier();
    bool retirerSuperflues(const std::vector<Inscription>& voulues);
    bool ajouterManquantes(const std::vector<Inscription>& voulues);

    double secondesParTic_;
    RefCF<AXObserverRef> observateur_;
    RefCF<CFRunLoopRef> boucle_;  // where the observer's source was added
    Element application_;
    std::vector<Inscription> inscriptions_;
    Annonce recue_ = Annonce::aucune;  // written by the observer's callback, during `attendre`
};

}  // namespace tarmilo::macos
