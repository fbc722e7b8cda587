// The stand-in's accessibility observers, run loop and Mach clock: who hears which
// announcement, what a registration answers, when the run loop gives the hand back, all on the
// simulated clock. Each test ends with every object released once.
#include <mach/mach_time.h>

#include "access/lecture.h"
#include "avec_standin.h"
#include "platform/macos/plateforme_macos.h"

namespace tarmilo {
namespace {

struct Recue {
    std::string notification;
    Element element;
};

// The callback of the tests: `refcon` is the list of what was received.
void noter(AXObserverRef, AXUIElementRef element, CFStringRef notification, void* refcon) {
    static_cast<std::vector<Recue>*>(refcon)->push_back(
        {macos::texteDeCF(notification), standin::elementSimule(element)});
}

class Observateur : public DeuxApplications {
protected:
    // An observer of the first application.
    void SetUp() override {
        DeuxApplications::SetUp();
        ASSERT_EQ(AXObserverCreate(PID, noter, &observateur), kAXErrorSuccess);
    }
    void TearDown() override {
        if (observateur) CFRelease(observateur);
        DeuxApplications::TearDown();
    }

    // Registers (or removes) `notification` of `e`, through a reference of its own.
    AXError inscrire(const Element& e, CFStringRef notification) {
        AXUIElementRef ref = standin::creerElementAX(e);
        const AXError code = AXObserverAddNotification(observateur, ref, notification, &recues);
        CFRelease(ref);
        return code;
    }
    AXError retirer(const Element& e, CFStringRef notification) {
        AXUIElementRef ref = standin::creerElementAX(e);
        const AXError code = AXObserverRemoveNotification(observateur, ref, notification);
        CFRelease(ref);
        return code;
    }
    void brancher() {
        CFRunLoopAddSource(CFRunLoopGetCurrent(), AXObserverGetRunLoopSource(observateur), kCFRunLoopDefaultMode);
    }

    AXObserverRef observateur = nullptr;
    std::vector<Recue> recues;
};

// Registered on an element, a notification is heard from that element only; registered on the
// application element, from any element of the application; never from another process, even
// through an element of it registered.
TEST_F(Observateur, EntendueDeSonElementOuDeToutElementDeLApplication) {
    brancher();
    ASSERT_EQ(inscrire(web, kAXTitleChangedNotification), kAXErrorSuccess);
    ASSERT_EQ(inscrire(app, kAXCreatedNotification), kAXErrorSuccess);
    ASSERT_EQ(inscrire(autreWeb, kAXTitleChangedNotification), kAXErrorSuccess);
    bureau.annoncer(web, "AXTitleChanged", 0.1);
    bureau.annoncer(fenetre, "AXTitleChanged", 0.2);
    bureau.annoncer(fenetre, "AXCreated", 0.3);
    bureau.annoncer(web, "AXValueChanged", 0.4);
    bureau.annoncer(autreWeb, "AXTitleChanged", 0.5);
    bureau.annoncer(autre, "AXCreated", 0.6);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, false), kCFRunLoopRunTimedOut);
    ASSERT_EQ(recues.size(), 2u);
    EXPECT_EQ(recues[0].notification, "AXTitleChanged");
    EXPECT_TRUE(memeElement(recues[0].element, web));
    EXPECT_EQ(recues[1].notification, "AXCreated");
    EXPECT_TRUE(memeElement(recues[1].element, fenetre)) << "the element that sent it, not the application";
}

// No source in the mode: the run loop gives the hand back at once. With one, it gives it back
// at the deadline, the simulated clock on it, or after the first announcement heard when asked
// to; a source in the default mode is not run by another mode.
TEST_F(Observateur, LaBoucleRendLaMainSelonSesSourcesEtSonEcheance) {
    const double t0 = bureau.monotone();
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.25, true), kCFRunLoopRunFinished);
    EXPECT_EQ(bureau.monotone(), t0);
    brancher();
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.25, true), kCFRunLoopRunTimedOut);
    EXPECT_EQ(bureau.monotone(), t0 + 0.25);

    ASSERT_EQ(inscrire(web, kAXTitleChangedNotification), kAXErrorSuccess);
    bureau.annoncer(web, "AXTitleChanged", 0.1);
    bureau.annoncer(web, "AXTitleChanged", 0.2);
    EXPECT_EQ(CFRunLoopRunInMode(CFSTR("AutreMode"), 1.0, true), kCFRunLoopRunFinished);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, true), kCFRunLoopRunHandledSource);
    EXPECT_DOUBLE_EQ(bureau.monotone(), t0 + 0.35);
    EXPECT_EQ(recues.size(), 1u);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, true), kCFRunLoopRunHandledSource);
    EXPECT_DOUBLE_EQ(bureau.monotone(), t0 + 0.45);
    EXPECT_EQ(recues.size(), 2u);
}

// What a registration and a removal answer, by the state of the element and of the observer's
// list; a registration removed is no longer heard, one refused was never made.
TEST_F(Observateur, InscriptionsEtRetraitsSelonLEtat) {
    const Element detruit = bureau.enfant(fenetre, "AXButton");
    bureau.detruire(detruit);
    standin::refuserInscription(fenetre, "AXMoved", kAXErrorCannotComplete);
    struct Cas {
        const char* quoi;
        Element element;
        CFStringRef notification;
        AXError attendu;
    };
    const Cas cas[] = {
        {"first registration", web, kAXTitleChangedNotification, kAXErrorSuccess},
        {"the same again", web, kAXTitleChangedNotification, kAXErrorNotificationAlreadyRegistered},
        {"another notification of the element", web, kAXValueChangedNotification, kAXErrorSuccess},
        {"the system-wide element", bureau.systeme(), kAXTitleChangedNotification, kAXErrorNotificationUnsupported},
        {"an element destroyed", detruit, kAXTitleChangedNotification, kAXErrorInvalidUIElement},
        {"refused by the test", fenetre, kAXMovedNotification, kAXErrorCannotComplete},
    };
    for (const Cas& c : cas) EXPECT_EQ(inscrire(c.element, c.notification), c.attendu) << c.quoi;

    EXPECT_EQ(retirer(web, kAXTitleChangedNotification), kAXErrorSuccess);
    EXPECT_EQ(retirer(web, kAXTitleChangedNotification), kAXErrorNotificationNotRegistered);
    EXPECT_EQ(retirer(fenetre, kAXMovedNotification), kAXErrorNotificationNotRegistered);
    brancher();
    bureau.annoncer(web, "AXTitleChanged", 0.1);
    bureau.annoncer(fenetre, "AXMoved", 0.2);
    bureau.annoncer(web, "AXValueChanged", 0.3);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, false);
    ASSERT_EQ(recues.size(), 1u);
    EXPECT_EQ(recues[0].notification, "AXValueChanged");

    standin::refuserInscription(fenetre, "AXMoved", kAXErrorSuccess);
    EXPECT_EQ(inscrire(fenetre, kAXMovedNotification), kAXErrorSuccess) << "the refusal lifted";
}

// Releasing the observer takes its source out of the run loop: nothing is left to run, and
// nothing stays alive.
TEST_F(Observateur, LibererLObservateurRetireSaSource) {
    brancher();
    ASSERT_EQ(inscrire(web, kAXTitleChangedNotification), kAXErrorSuccess);
    CFRelease(observateur);
    observateur = nullptr;
    bureau.annoncer(web, "AXTitleChanged", 0.1);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, true), kCFRunLoopRunFinished);
    EXPECT_TRUE(recues.empty());
    EXPECT_EQ(standin::objetsVivants(), 0);
}

// The Mach clock counts the simulated clock's picoseconds through its timebase, never ahead of
// it; waiting until a moment of it moves the simulated clock there, and the announcements due
// meanwhile are heard by no one, their changes made.
TEST_F(Observateur, HorlogeMachSurLHorlogeSimulee) {
    mach_timebase_info_data_t base{};
    ASSERT_EQ(mach_timebase_info(&base), 0);
    const auto secondes = [&](uint64_t tics) { return static_cast<double>(tics) * base.numer / base.denom * 1e-9; };
    const double t0 = bureau.monotone();
    const uint64_t tic0 = mach_absolute_time();
    EXPECT_LT(secondes(tic0), t0);
    EXPECT_GT(secondes(tic0), t0 - 1e-11);
    bureau.avancer(0.25);
    EXPECT_NEAR(secondes(mach_absolute_time() - tic0), 0.25, 1e-11);

    brancher();
    ASSERT_EQ(inscrire(web, kAXTitleChangedNotification), kAXErrorSuccess);
    bureau.annoncer(web, "AXTitleChanged", 0.1, [&] { bureau.fixer(web, "AXTitle", "Après"); });
    const uint64_t reveil = mach_absolute_time() + 500'000'000'000;
    mach_wait_until(reveil);
    EXPECT_GE(mach_absolute_time(), reveil);
    EXPECT_LT(secondes(mach_absolute_time() - reveil), 1e-11);
    ValeurOpt titre;
    bureau.copierValeur(web, "AXTitle", titre);
    EXPECT_EQ(texte(titre), "Après");
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true), kCFRunLoopRunTimedOut);
    EXPECT_TRUE(recues.empty());
}

}  // namespace
}  // namespace tarmilo
