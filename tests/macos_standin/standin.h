// The stand-in of the macOS system interfaces (include/ for their declarations): CoreFoundation
// objects with type ids and reference counts, accessibility elements and observers, the main
// thread's run loop, the Mach clock, the window server's list, libproc and bundles, all answering
// from a simulated desktop (its announcements, its monotonic clock); realpath and kill too, for
// a test executable linked with -Wl,--wrap=realpath,--wrap=kill.
//
// It counts the objects alive and records every misuse: the release of an object already
// released or not made here, a retain of a released object. Using a released object in any
// other call, or calling an interface in a way the stand-in does not simulate, ends the
// process with a message.
#pragma once

#include <ApplicationServices/ApplicationServices.h>

#include <string>
#include <vector>

#include "platform/simule/bureau_simule.h"

namespace tarmilo::standin {

// The simulated desktop the interfaces answer from; none: realpath and kill are the real ones.
void installerBureau(BureauSimule* bureau);

// CoreFoundation objects made and not yet released (constants aside).
long objetsVivants();
// The misuses met, one message each.
const std::vector<std::string>& fautes();
// Forgets every object made and every misuse met, before the next test.
void remettreAZero();

// A new accessibility element (Create rule) that stands for `simule`.
AXUIElementRef creerElementAX(const Element& simule);
// The simulated element an accessibility element stands for.
Element elementSimule(AXUIElementRef element);
// A new object (Create rule) of a type named `nom` that no interface reads; for "CFNull", the
// type's only object, kCFNull.
CFTypeRef creerObjetDeType(const std::string& nom);

// From now on AXObserverAddNotification of `notification` on `element` answers `code` and
// registers nothing; kAXErrorSuccess lets it register again.
void refuserInscription(const Element& element, const std::string& notification, AXError code);

}  // namespace tarmilo::standin
