// The followed application's announcements over one AXObserver. Which notifications are asked
// for, of which elements, and what each tells the tick, is one table.
#include "platform/macos/annonces_macos.h"

#include <mach/mach_time.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/macos/plateforme_macos.h"

namespace tarmilo::macos {
namespace {

// Where a notification is asked for.
enum class Portee : uint8_t {
    application,  // of the application element: it comes from any of its elements
    fenetres,     // the same, while the windows on screen are listened to
    elements,     // of each element listened to
};

struct Notification {
    CFStringRef nom;
    Annonce genre;
    Portee portee;
};

// A new element or a page loaded anywhere in the application, or the end of an element listened
// to, changes the tree; a new title anywhere (a browser names its window and tab after the page),
// a new value, place or size of an element listened to, a window moved or resized, another
// window or application in front, changes what the tick reads. The
// end of an element is asked of the elements listened to only: asked of the application, it
// would come for every node a page removes.
const std::vector<Notification>& notifications() {
    static const std::vector<Notification> table = {
        {kAXCreatedNotification, Annonce::arbre, Portee::application},
        {CFSTR("AXLoadComplete"), Annonce::arbre, Portee::application},  // a web area's; no SDK constant
        {kAXUIElementDestroyedNotification, Annonce::arbre, Portee::elements},
        {kAXTitleChangedNotification, Annonce::changement, Portee::application},
        {kAXValueChangedNotification, Annonce::changement, Portee::elements},
        {kAXMovedNotification, Annonce::changement, Portee::elements},
        {kAXResizedNotification, Annonce::changement, Portee::elements},
        {kAXWindowMovedNotification, Annonce::changement, Portee::fenetres},
        {kAXWindowResizedNotification, Annonce::changement, Portee::fenetres},
        {kAXFocusedWindowChangedNotification, Annonce::changement, Portee::application},
        {kAXApplicationActivatedNotification, Annonce::changement, Portee::application},
        {kAXApplicationDeactivatedNotification, Annonce::changement, Portee::application},
    };
    return table;
}

Annonce genreDe(CFStringRef notification) {
    for (const Notification& n : notifications())
        if (CFEqual(n.nom, notification)) return n.genre;
    return Annonce::aucune;
}

// The observer's callback, run by the run loop: `refcon` is what was received so far.
void recevoir(AXObserverRef, AXUIElementRef, CFStringRef notification, void* refcon) {
    Annonce& recue = *static_cast<Annonce*>(refcon);
    if (notification) recue = std::max(recue, genreDe(notification));
}

bool memeInscription(const Inscription& a, const Inscription& b) {
    return CFEqual(a.notification, b.notification) && memeElement(a.element, b.element);
}

bool parmi(const Inscription& i, const std::vector<Inscription>& liste) {
    return std::any_of(liste.begin(), liste.end(), [&](const Inscription& x) { return memeInscription(x, i); });
}

// What `ecoute` asks for, each notification of each element once.
std::vector<Inscription> voulues(const Ecoute& ecoute) {
    std::vector<Inscription> v;
    auto ajouter = [&](const Element& element, CFStringRef nom) {
        Inscription i{element, nom, true};
        if (!parmi(i, v)) v.push_back(std::move(i));
    };
    for (const Notification& n : notifications()) {
        if (n.portee == Portee::application || (n.portee == Portee::fenetres && ecoute.fenetres))
            ajouter(ecoute.application, n.nom);
        if (n.portee == Portee::elements)
            for (const Element& e : ecoute.elements) ajouter(e, n.nom);
    }
    return v;
}

}  // namespace

EcouteAnnonces::EcouteAnnonces() {
    mach_timebase_info_data_t base{};
    mach_timebase_info(&base);
    secondesParTic_ = static_cast<double>(base.numer) / base.denom * 1e-9;
}

EcouteAnnonces::~EcouteAnnonces() { oublier(); }

double EcouteAnnonces::monotone() const { return static_cast<double>(mach_absolute_time()) * secondesParTic_; }

bool EcouteAnnonces::ecouter(const Ecoute& ecoute) {
    if (!memeElement(ecoute.application, application_)) {
        oublier();
        if (!ecoute.application) return true;
        if (!observer(ecoute.application)) return false;
    }
    const std::vector<Inscription> v = voulues(ecoute);
    return retirerSuperflues(v) && ajouterManquantes(v);
}

Annonce EcouteAnnonces::attendre(double echeance) {
    for (double reste; recue_ == Annonce::aucune && (reste = echeance - monotone()) > 0;) {
        // Nothing to wait for in the run loop (no observer): the thread sleeps until the first
        // tick of the clock after the deadline.
        if (CFRunLoopRunInMode(kCFRunLoopDefaultMode, reste, true) == kCFRunLoopRunFinished)
            mach_wait_until(static_cast<uint64_t>(std::floor(echeance / secondesParTic_)) + 1);
    }
    return std::exchange(recue_, Annonce::aucune);
}

// A new observer of the application's process, its source on this thread's run loop.
bool EcouteAnnonces::observer(const Element& application) {
    AXUIElementRef ref = referenceAX(application);
    pid_t pid = 0;
    AXObserverRef cree = nullptr;
    if (!ref || AXUIElementGetPid(ref, &pid) != kAXErrorSuccess ||
        AXObserverCreate(pid, recevoir, &cree) != kAXErrorSuccess)
        return false;
    observateur_ = RefCF<AXObserverRef>(cree);
    boucle_ = RefCF<CFRunLoopRef>::retenir(CFRunLoopGetCurrent());
    CFRunLoopAddSource(boucle_.get(), AXObserverGetRunLoopSource(cree), kCFRunLoopDefaultMode);
    application_ = application;
    return true;
}

// Lets the observer go, and with it everything registered through it.
void EcouteAnnonces::oublier() {
    if (observateur_)
        CFRunLoopRemoveSource(boucle_.get(), AXObserverGetRunLoopSource(observateur_.get()), kCFRunLoopDefaultMode);
    observateur_ = {};
    boucle_ = {};
    application_.reset();
    inscriptions_.clear();
}

// Gives false when the application did not answer: what was not removed yet is removed at the
// next call.
bool EcouteAnnonces::retirerSuperflues(const std::vector<Inscription>& voulues) {
    bool repond = true;
    std::erase_if(inscriptions_, [&](const Inscription& i) {
        if (!repond || parmi(i, voulues)) return false;
        if (!i.inscrite) return true;
        // Any other answer lets it go: an element gone took its registrations with it.
        repond = AXObserverRemoveNotification(observateur_.get(), referenceAX(i.element), i.notification) !=
                 kAXErrorCannotComplete;
        return repond;
    });
    return repond;
}

bool EcouteAnnonces::ajouterManquantes(const std::vector<Inscription>& voulues) {
    for (const Inscription& v : voulues) {
        if (parmi(v, inscriptions_)) continue;
        AXUIElementRef ref = referenceAX(v.element);
        const ::AXError code = ref ? AXObserverAddNotification(observateur_.get(), ref, v.notification, &recue_)
                                   : ::kAXErrorIllegalArgument;
        // Messaging failed: this and the rest are asked at the next call. Any other refusal is
        // final for that element: nothing comes for it.
        if (code == kAXErrorCannotComplete) return false;
        inscriptions_.push_back(
            {v.element, v.notification, code == kAXErrorSuccess || code == kAXErrorNotificationAlreadyRegistered});
    }
    return true;
}

}  // namespace tarmilo::macos
