// The stand-in of accessibility observers (AXObserver), of the main thread's run loop that
// delivers their notifications, and of the Mach clock, over the simulated desktop's
// announcements and monotonic clock.
//
// Who hears an announcement of an element: each observer made for that element's process that
// registered the notification on that element, or on the element of its application. That is
// what Apple's documentation of the notifications (AXNotificationConstants.h) says: an observer
// receives notifications only from the elements of the application it was made for, and one
// registered on the application element receives the notification whichever element of the
// application sends it. An observer hears only while its run-loop source is in the mode the
// run loop runs; each observer that hears an announcement is called once, with the refcon of
// its first registration that hears it. The announcements no one hears are dropped when their
// moment comes, as on the simulated desktop.
#include <mach/mach_time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "objets_cf.h"
#include "standin.h"

namespace tarmilo::standin {
namespace {

struct SourceCF;

struct ObservateurAX final : ObjetCF {
    ObservateurAX(pid_t pid, AXObserverCallback rappel);
    void vider() override;

    struct Inscription {
        Element element;
        std::string notification;
        void* refcon;
    };
    pid_t pid;
    AXObserverCallback rappel;
    SourceCF* source;  // held
    std::vector<Inscription> inscriptions;
};

// An observer's run-loop source: it belongs to the observer, which it does not hold.
struct SourceCF final : ObjetCF {
    explicit SourceCF(ObservateurAX* o) : ObjetCF(TYPE_SOURCE), observateur(o) {}
    ObservateurAX* observateur;  // null once the observer is gone
};

// The main thread's run loop: its sources, held, each with the mode it was added to.
struct BoucleCF final : ObjetCF {
    BoucleCF() : ObjetCF(TYPE_BOUCLE) {}
    std::vector<std::pair<std::u16string, SourceCF*>> sources;
};

BoucleCF& boucle() {
    static auto* b = static_cast<BoucleCF*>(constante(std::make_unique<BoucleCF>()));
    return *b;
}

// Registrations refused by the test: element, notification, the code answered.
std::vector<std::tuple<Element, std::string, AXError>> refus;

void retirerDeLaBoucle(const SourceCF* source, const std::u16string* mode) {
    std::erase_if(boucle().sources, [&](const auto& s) {
        if (s.second != source || (mode && s.first != *mode)) return false;
        relacher(source);
        return true;
    });
}

ObservateurAX::ObservateurAX(pid_t pid, AXObserverCallback rappel)
    : ObjetCF(TYPE_OBSERVATEUR), pid(pid), rappel(rappel), source(creer<SourceCF>(this)) {}

// Releasing the observer takes its source out of the run loop, as the documentation of
// AXObserverGetRunLoopSource says.
void ObservateurAX::vider() {
    retirerDeLaBoucle(source, nullptr);
    source->observateur = nullptr;
    relacher(source);
    inscriptions.clear();
}

void filPrincipal(const char* fonction) {
    if (gettid() != getpid()) abandonner(std::string(fonction) + " : seule la boucle du fil principal est simulée");
}

std::u16string modeDe(CFRunLoopMode mode, const char* fonction) {
    return exiger<ChaineCF>(mode, TYPE_CHAINE, fonction).unites;
}

ObservateurAX* observateurDe(AXObserverRef observateur, const char* fonction) {
    return observateur ? si<ObservateurAX>(observateur, TYPE_OBSERVATEUR, fonction) : nullptr;
}

auto inscription(ObservateurAX& o, const Element& e, const std::string& notification) {
    return std::find_if(o.inscriptions.begin(), o.inscriptions.end(), [&](const ObservateurAX::Inscription& i) {
        return i.notification == notification && memeElement(i.element, e);
    });
}

// The code a registration answers before the observer looks at its list: a refusal of the
// test, the system-wide element's (which takes no notification), or what the message to the
// element's application meets (an element gone, an application that does not answer after the
// timeout).
AXError refusDe(const Element& e, const std::string& notification) {
    for (const auto& [element, nom, code] : refus)
        if (nom == notification && memeElement(element, e)) return code;
    if (memeElement(e, bureau().systeme())) return kAXErrorNotificationUnsupported;
    return bureau().messageApplication(e);
}

// The observers whose source is in `mode` that hear `annonce`, each with its refcon.
std::vector<std::pair<ObservateurAX*, void*>> auditeurs(const BureauSimule::AnnonceSimulee& annonce,
                                                        const std::u16string& mode) {
    std::vector<std::pair<ObservateurAX*, void*>> trouves;
    const auto a = bureau().appartenance(annonce.element);
    if (!a) return trouves;
    const auto entend = [&](const ObservateurAX::Inscription& i) {
        return i.notification == annonce.notification &&
               (memeElement(i.element, annonce.element) || memeElement(i.element, a->application));
    };
    for (const auto& [m, source] : boucle().sources) {
        ObservateurAX* o = source->observateur;
        if (m != mode || !o || o->pid != a->pid) continue;
        const auto i = std::find_if(o->inscriptions.begin(), o->inscriptions.end(), entend);
        if (i != o->inscriptions.end()) trouves.emplace_back(o, i->refcon);
    }
    return trouves;
}

// Calls the observers that hear `annonce`; gives whether there was one.
bool livrer(const BureauSimule::AnnonceSimulee& annonce, const std::u16string& mode) {
    const auto appels = auditeurs(annonce, mode);
    if (appels.empty()) return false;
    AXUIElementRef element = creerElementAX(annonce.element);
    const ChaineCF* notification = nouvelleChaine(annonce.notification);
    for (const auto& [o, refcon] : appels)
        o->rappel(reinterpret_cast<AXObserverRef>(o), element, ref<CFStringRef>(notification), refcon);
    relacher(element);
    relacher(notification);
    return true;
}

// The Mach clock counts picoseconds (the timebase 1/1000 turns them into nanoseconds): finer
// than a Mac's, so that the simulated clock's moments come through to the picosecond, and a
// timebase other than 1/1, so that ticks taken for nanoseconds show.
constexpr double TICS_PAR_SECONDE = 1e12;

}  // namespace

void oublierObservateurs() {
    boucle().sources.clear();
    refus.clear();
}

void refuserInscription(const Element& element, const std::string& notification, AXError code) {
    std::erase_if(
        refus, [&](const auto& r) { return std::get<1>(r) == notification && memeElement(std::get<0>(r), element); });
    if (code != kAXErrorSuccess) refus.emplace_back(element, notification, code);
}

}  // namespace tarmilo::standin

using namespace tarmilo::standin;
using tarmilo::BureauSimule;
using tarmilo::Element;

extern "C" {

// --- Observers ---

AXError AXObserverCreate(pid_t application, AXObserverCallback callback, AXObserverRef* outObserver) {
    if (application <= 0 || !callback || !outObserver) return kAXErrorIllegalArgument;
    *outObserver = reinterpret_cast<AXObserverRef>(creer<ObservateurAX>(application, callback));
    return kAXErrorSuccess;
}

// An element of another process than the observer's is taken, and never heard.
AXError AXObserverAddNotification(AXObserverRef observer, AXUIElementRef element, CFStringRef notification,
                                  void* refcon) {
    ObservateurAX* o = observateurDe(observer, "AXObserverAddNotification");
    const Element* e = elementDe(element, "AXObserverAddNotification");
    const auto nom = nomDe(notification, "AXObserverAddNotification");
    if (!o) return kAXErrorInvalidUIElementObserver;
    if (!e || !nom) return kAXErrorIllegalArgument;
    if (const tarmilo::AXError code = refusDe(*e, *nom)) return static_cast<AXError>(code);
    if (inscription(*o, *e, *nom) != o->inscriptions.end()) return kAXErrorNotificationAlreadyRegistered;
    o->inscriptions.push_back({*e, *nom, refcon});
    return kAXErrorSuccess;
}

AXError AXObserverRemoveNotification(AXObserverRef observer, AXUIElementRef element, CFStringRef notification) {
    ObservateurAX* o = observateurDe(observer, "AXObserverRemoveNotification");
    const Element* e = elementDe(element, "AXObserverRemoveNotification");
    const auto nom = nomDe(notification, "AXObserverRemoveNotification");
    if (!o) return kAXErrorInvalidUIElementObserver;
    if (!e || !nom) return kAXErrorIllegalArgument;
    // An application that does not answer keeps the registration, after the timeout.
    if (bureau().messageApplication(*e) == kAXErrorCannotComplete) return kAXErrorCannotComplete;
    const auto i = inscription(*o, *e, *nom);
    if (i == o->inscriptions.end()) return kAXErrorNotificationNotRegistered;
    o->inscriptions.erase(i);
    return kAXErrorSuccess;
}

CFRunLoopSourceRef AXObserverGetRunLoopSource(AXObserverRef observer) {
    if (!observer) return nullptr;
    return reinterpret_cast<CFRunLoopSourceRef>(
        exiger<ObservateurAX>(observer, TYPE_OBSERVATEUR, "AXObserverGetRunLoopSource").source);
}

// --- The run loop ---

const CFRunLoopMode kCFRunLoopDefaultMode =
    ref<CFStringRef>(constante(std::make_unique<ChaineCF>(u"kCFRunLoopDefaultMode")));

CFRunLoopRef CFRunLoopGetMain(void) { return reinterpret_cast<CFRunLoopRef>(&boucle()); }

CFRunLoopRef CFRunLoopGetCurrent(void) {
    filPrincipal("CFRunLoopGetCurrent");
    return CFRunLoopGetMain();
}

void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    auto& b = exiger<BoucleCF>(rl, TYPE_BOUCLE, "CFRunLoopAddSource");
    auto& s = exiger<SourceCF>(source, TYPE_SOURCE, "CFRunLoopAddSource");
    std::u16string m = modeDe(mode, "CFRunLoopAddSource");
    if (std::find(b.sources.begin(), b.sources.end(), std::pair(m, &s)) != b.sources.end()) return;
    CFRetain(source);
    b.sources.emplace_back(std::move(m), &s);
}

void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    exiger<BoucleCF>(rl, TYPE_BOUCLE, "CFRunLoopRemoveSource");
    const std::u16string m = modeDe(mode, "CFRunLoopRemoveSource");
    retirerDeLaBoucle(&exiger<SourceCF>(source, TYPE_SOURCE, "CFRunLoopRemoveSource"), &m);
}

// Time passes on the simulated clock only: up to the deadline, or to the announcement heard.
CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled) {
    filPrincipal("CFRunLoopRunInMode");
    const std::u16string m = modeDe(mode, "CFRunLoopRunInMode");
    const auto& sources = boucle().sources;
    if (std::none_of(sources.begin(), sources.end(), [&](const auto& s) { return s.first == m; }))
        return kCFRunLoopRunFinished;
    const double echeance = bureau().monotone() + std::max(seconds, 0.0);
    while (const auto annonce = bureau().prochaineAnnonce(echeance))
        if (livrer(*annonce, m) && returnAfterSourceHandled) return kCFRunLoopRunHandledSource;
    return kCFRunLoopRunTimedOut;
}

// --- The Mach clock ---

kern_return_t mach_timebase_info(mach_timebase_info_t info) {
    *info = {1, 1000};
    return 0;
}

// One tick behind the simulated clock, so that a reading turned into seconds never runs ahead
// of it: a deadline the backend sees reached on this clock is reached on the desktop's too.
uint64_t mach_absolute_time(void) {
    return static_cast<uint64_t>(std::floor(bureau().monotone() * TICS_PAR_SECONDE)) - 1;
}

// The thread sleeps: the announcements due meanwhile are heard by no one.
kern_return_t mach_wait_until(uint64_t deadline) {
    const double reveil = static_cast<double>(deadline + 2) / TICS_PAR_SECONDE;
    while (bureau().prochaineAnnonce(reveil)) {
    }
    return 0;
}

}  // extern "C"
