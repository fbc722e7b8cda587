// Inside the macOS backend: tarmilo's values made into CoreFoundation objects, for the requests
// that send some.
#pragma once

#include <string>
#include <vector>

#include "platform/macos/plateforme_macos.h"
#include "platform/macos/ref_cf.h"

namespace tarmilo::macos {

// A CFString of UTF-8 text; none when the text is not valid UTF-8.
RefCF<CFStringRef> chaineCF(const std::string& texte);
// A CFArray of CFStrings; none when a name is not valid UTF-8.
RefCF<CFArrayRef> tableauDeChaines(const std::vector<std::string>& noms);
// The CoreFoundation form of a value written to an attribute: a string, number, boolean,
// element of this backend, point, size, rectangle or range; none for any other kind.
RefCF<CFTypeRef> cfDeValeur(const Valeur& valeur);

}  // namespace tarmilo::macos
