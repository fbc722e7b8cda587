// The macOS backend: tarmilo's platform operations over the accessibility interface
// (AXUIElement, AXValue), CoreFoundation, libproc, CFBundle and the window server's list
// (CGWindowListCopyWindowInfo). `creerPlateformeNative` gives it in a macOS build.
//
// What is declared here is the backend's edge with CoreFoundation, for the code that hands it
// native references: elements and values in both directions.
#pragma once

#include <ApplicationServices/ApplicationServices.h>

#include <optional>
#include <string>

#include "access/plateforme.h"

namespace tarmilo::macos {

// The element of an AXUIElementRef (which the element retains); none for a null reference.
Element elementDeAX(AXUIElementRef ref);
// The AXUIElementRef of an element of this backend (not retained); null for any other element.
AXUIElementRef referenceAX(const Element& element);

// A CFString as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string texteDeCF(CFStringRef chaine);
// A CoreFoundation value as tarmilo sees it; none for a null reference. Strings, URLs (their
// absolute string: one relative to a base resolved against it, one without a base as it is;
// empty when the system gives no absolute form), numbers, booleans, elements,
// arrays (each member converted), AXValues by their kind (a point, size, rectangle, range or
// error; of another kind, an other value named "AXValue"), and any other type by its name.
ValeurOpt valeurDeCF(CFTypeRef valeur);
// The answer of a batch read as valeurDeCF gives it, except that a kCFNull member of the array
// is the error of an attribute the element does not support (kAXErrorAttributeUnsupported) at
// its place.
ValeurOpt valeursDuLot(CFTypeRef valeurs);
// A window dictionary of the window server, its members in the dictionary's order; none when it
// is no dictionary or one of its keys is no string.
std::optional<DictionnaireFenetre> fenetreDeCF(CFTypeRef fenetre);

}  // namespace tarmilo::macos
