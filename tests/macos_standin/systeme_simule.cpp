// The stand-in of the accessibility interface, the window server's list, libproc, CFBundle,
// realpath and kill, over the simulated desktop installed with `installerBureau`.
#include <libproc.h>
#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "objets_cf.h"
#include "standin.h"

namespace tarmilo::standin {
namespace {

BureauSimule* bureauInstalle = nullptr;

// The names of an array of strings; none when it is no such array.
std::optional<std::vector<std::string>> nomsDe(CFArrayRef tableau, const char* fonction) {
    const auto* t = tableau ? si<TableauCF>(tableau, TYPE_TABLEAU, fonction) : nullptr;
    if (!t) return std::nullopt;
    std::vector<std::string> noms;
    for (CFTypeRef membre : t->membres) {
        auto nom = nomDe(static_cast<CFStringRef>(membre), fonction);
        if (!nom) return std::nullopt;
        noms.push_back(std::move(*nom));
    }
    return noms;
}

// The answer of a request that hands over a value: on success, the value as an object.
template <typename R>
::AXError rendre(tarmilo::AXError code, const ValeurOpt& valeur, R* sortie) {
    if (code == kAXErrorSuccess) *sortie = valeur ? static_cast<R>(versCF(*valeur)) : nullptr;
    return static_cast<::AXError>(code);
}

// A window dictionary of the simulated list; an entry that is none becomes a dictionary with a
// key that is no string.
CFTypeRef dictionnaireDeFenetre(const std::optional<DictionnaireFenetre>& fenetre) {
    auto* d = creer<DictionnaireCF>();
    if (!fenetre) {
        d->membres.emplace_back(versCF(Nombre{1}), versCF("clé numérique"));
        return d;
    }
    for (const EntreeFenetre& e : *fenetre) {
        const Rect* bornes = e.cle == "kCGWindowBounds" ? e.valeur.si<Rect>() : nullptr;
        d->membres.emplace_back(nouvelleChaine(e.cle), bornes ? dictionnaireDeRect(*bornes) : versCF(e.valeur));
    }
    return d;
}

CFStringRef cleFenetre(const char* nom) {
    return ref<CFStringRef>(constante(std::make_unique<ChaineCF>(*utf16(nom, true))));
}

}  // namespace

void installerBureau(BureauSimule* b) { bureauInstalle = b; }

BureauSimule& bureau() {
    if (!bureauInstalle) abandonner("aucun bureau simulé installé");
    return *bureauInstalle;
}

const Element* elementDe(AXUIElementRef element, const char* fonction) {
    if (!element) return nullptr;
    const auto* e = si<ElementAX>(element, TYPE_ELEMENT, fonction);
    return e ? &e->simule : nullptr;
}

std::optional<std::string> nomDe(CFStringRef nom, const char* fonction) {
    if (!nom) return std::nullopt;
    const auto* s = si<ChaineCF>(nom, TYPE_CHAINE, fonction);
    return s ? std::optional(utf8(s->unites)) : std::nullopt;
}

AXUIElementRef creerElementAX(const Element& simule) { return ref<AXUIElementRef>(creer<ElementAX>(simule)); }

Element elementSimule(AXUIElementRef element) {
    return exiger<ElementAX>(element, TYPE_ELEMENT, "elementSimule").simule;
}

}  // namespace tarmilo::standin

using namespace tarmilo::standin;
using tarmilo::Element;
using tarmilo::ValeurOpt;

extern "C" {

// --- Accessibility ---

Boolean AXIsProcessTrusted(void) { return bureau().processusDeConfiance(); }

CFTypeID AXUIElementGetTypeID(void) { return TYPE_ELEMENT; }
CFTypeID AXValueGetTypeID(void) { return TYPE_VALEUR_AX; }

AXUIElementRef AXUIElementCreateApplication(pid_t pid) { return creerElementAX(bureau().creerElementApplication(pid)); }
AXUIElementRef AXUIElementCreateSystemWide(void) { return creerElementAX(bureau().creerElementSysteme()); }

AXError AXUIElementCopyAttributeNames(AXUIElementRef element, CFArrayRef* names) {
    const Element* e = elementDe(element, "AXUIElementCopyAttributeNames");
    if (!e || !names) return kAXErrorIllegalArgument;
    ValeurOpt noms;
    return rendre(bureau().copierNomsAttributs(*e, noms), noms, names);
}

AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute, CFTypeRef* value) {
    const Element* e = elementDe(element, "AXUIElementCopyAttributeValue");
    auto nom = nomDe(attribute, "AXUIElementCopyAttributeValue");
    if (!e || !nom || !value) return kAXErrorIllegalArgument;
    ValeurOpt v;
    return rendre(bureau().copierValeur(*e, *nom, v), v, value);
}

// The simulated desktop never stops at the first failing attribute: only options 0 are simulated.
AXError AXUIElementCopyMultipleAttributeValues(AXUIElementRef element, CFArrayRef attributes,
                                               AXCopyMultipleAttributeOptions options, CFArrayRef* values) {
    if (options != 0) abandonner("AXUIElementCopyMultipleAttributeValues : seules les options 0 sont simulées");
    const Element* e = elementDe(element, "AXUIElementCopyMultipleAttributeValues");
    auto noms = nomsDe(attributes, "AXUIElementCopyMultipleAttributeValues");
    if (!e || !noms || !values) return kAXErrorIllegalArgument;
    ValeurOpt v;
    return rendre(bureau().copierValeursMultiples(*e, *noms, v), v, values);
}

AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute, CFTypeRef value) {
    const Element* e = elementDe(element, "AXUIElementSetAttributeValue");
    auto nom = nomDe(attribute, "AXUIElementSetAttributeValue");
    if (!e || !nom || !value) return kAXErrorIllegalArgument;
    return static_cast<AXError>(
        bureau().ecrireValeur(*e, *nom, objet(value, "AXUIElementSetAttributeValue").versValeur()));
}

AXError AXUIElementGetPid(AXUIElementRef element, pid_t* pid) {
    const Element* e = elementDe(element, "AXUIElementGetPid");
    if (!e || !pid) return kAXErrorIllegalArgument;
    int32_t lu = 0;
    const tarmilo::AXError code = bureau().pidDeElement(*e, lu);
    if (code == kAXErrorSuccess) *pid = lu;
    return static_cast<AXError>(code);
}

AXError AXUIElementSetMessagingTimeout(AXUIElementRef element, float timeoutInSeconds) {
    const Element* e = elementDe(element, "AXUIElementSetMessagingTimeout");
    if (!e) return kAXErrorIllegalArgument;
    return static_cast<AXError>(bureau().fixerDelaiMessages(*e, timeoutInSeconds));
}

AXError AXUIElementCopyElementAtPosition(AXUIElementRef application, float x, float y, AXUIElementRef* element) {
    const Element* e = elementDe(application, "AXUIElementCopyElementAtPosition");
    if (!e || !element) return kAXErrorIllegalArgument;
    Element trouve;
    const tarmilo::AXError code = bureau().copierElementALaPosition(*e, x, y, trouve);
    if (code == kAXErrorSuccess) *element = trouve ? creerElementAX(trouve) : nullptr;
    return static_cast<AXError>(code);
}

// A kind the stand-in does not know is kept without content: AXValueGetValue refuses it.
AXValueRef AXValueCreate(AXValueType theType, const void* valuePtr) {
    return ref<AXValueRef>(creer<ValeurAX>(theType, valuePtr));
}

AXValueType AXValueGetType(AXValueRef value) { return exiger<ValeurAX>(value, TYPE_VALEUR_AX, "AXValueGetType").sorte; }

Boolean AXValueGetValue(AXValueRef value, AXValueType theType, void* valuePtr) {
    const auto& v = exiger<ValeurAX>(value, TYPE_VALEUR_AX, "AXValueGetValue");
    if (v.sorte != theType || ValeurAX::taille(theType) == 0) return false;
    std::memcpy(valuePtr, v.octets.data(), ValeurAX::taille(theType));
    return true;
}

// --- The window server ---

const CFStringRef kCGWindowNumber = cleFenetre("kCGWindowNumber");
const CFStringRef kCGWindowLayer = cleFenetre("kCGWindowLayer");
const CFStringRef kCGWindowBounds = cleFenetre("kCGWindowBounds");
const CFStringRef kCGWindowOwnerPID = cleFenetre("kCGWindowOwnerPID");
const CFStringRef kCGWindowAlpha = cleFenetre("kCGWindowAlpha");
const CFStringRef kCGWindowOwnerName = cleFenetre("kCGWindowOwnerName");

// The simulated list is the windows on screen, desktop elements left out: only that is simulated.
CFArrayRef CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow) {
    if (option != (kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements) ||
        relativeToWindow != kCGNullWindowID)
        abandonner("CGWindowListCopyWindowInfo : options non simulées");
    const tarmilo::ListeFenetres liste = bureau().copierListeFenetres();
    if (!liste) return nullptr;
    auto* t = creer<TableauCF>();
    for (const auto& fenetre : *liste) t->membres.push_back(dictionnaireDeFenetre(fenetre));
    return ref<CFArrayRef>(t);
}

bool CGRectMakeWithDictionaryRepresentation(CFDictionaryRef dict, CGRect* rect) {
    const auto* d =
        dict ? si<DictionnaireCF>(dict, TYPE_DICTIONNAIRE, "CGRectMakeWithDictionaryRepresentation") : nullptr;
    if (!d) return false;
    double champs[4] = {};
    const std::u16string_view cles[4] = {u"X", u"Y", u"Width", u"Height"};
    for (int i = 0; i < 4; ++i) {
        CFTypeRef v = d->valeurDe(cles[i]);
        const auto* n = v ? si<NombreCF>(v, TYPE_NOMBRE, "CGRectMakeWithDictionaryRepresentation") : nullptr;
        if (!n) return false;
        champs[i] = n->enReel();
    }
    *rect = CGRect{{champs[0], champs[1]}, {champs[2], champs[3]}};
    return true;
}

// --- Processes ---

int proc_listallpids(void* buffer, int buffersize) {
    const std::vector<int32_t> pids = bureau().listerPids();
    if (!buffer) return static_cast<int>(pids.size());
    const size_t place = static_cast<size_t>(std::max(buffersize, 0)) / sizeof(int);
    const size_t ecrits = std::min(place, pids.size());
    std::memcpy(buffer, pids.data(), ecrits * sizeof(int));
    return static_cast<int>(ecrits);
}

int proc_pidpath(int pid, void* buffer, uint32_t buffersize) {
    const std::optional<std::string> chemin = bureau().cheminExecutable(pid);
    if (!chemin) {
        errno = ESRCH;
        return 0;
    }
    if (chemin->size() >= buffersize) {
        errno = ENOMEM;
        return 0;
    }
    std::memcpy(buffer, chemin->c_str(), chemin->size() + 1);
    return static_cast<int>(chemin->size());
}

// --- Bundles: every file URL opens as a bundle; the desktop says what it holds ---

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
    const auto& url = exiger<UrlCF>(bundleURL, TYPE_URL, "CFBundleCreate");
    if (!url.chemin) return nullptr;
    return reinterpret_cast<CFBundleRef>(creer<BundleCF>(*url.chemin));
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
    auto& b = exiger<BundleCF>(bundle, TYPE_BUNDLE, "CFBundleGetIdentifier");
    if (!b.identifiant) {
        const auto identifiant = bureau().identifiantDeBundle(b.chemin);
        b.identifiant = identifiant ? nouvelleChaine(*identifiant) : nullptr;
    }
    return ref<CFStringRef>(*b.identifiant);
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
    const auto& b = exiger<BundleCF>(bundle, TYPE_BUNDLE, "CFBundleCopyExecutableURL");
    const auto executable = bureau().executableDeBundle(b.chemin);
    if (!executable) return nullptr;
    return CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault,
                                                   reinterpret_cast<const UInt8*>(executable->data()),
                                                   static_cast<CFIndex>(executable->size()), false);
}

// --- POSIX, through the linker's --wrap: the desktop's links and processes while one is installed ---

char* __real_realpath(const char* chemin, char* resolu);
int __real_kill(pid_t pid, int signal);

char* __wrap_realpath(const char* chemin, char* resolu) {
    if (!bureauInstalle) return __real_realpath(chemin, resolu);
    const std::string cible = bureauInstalle->resoudreLiens(chemin);
    if (cible.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    if (!resolu) resolu = static_cast<char*>(std::malloc(PATH_MAX));
    std::memcpy(resolu, cible.c_str(), cible.size() + 1);
    return resolu;
}

int __wrap_kill(pid_t pid, int signal) {
    if (!bureauInstalle || signal != 0) return __real_kill(pid, signal);
    const int erreur = bureauInstalle->signalNul(pid);
    errno = erreur;
    return erreur == 0 ? 0 : -1;
}

}  // extern "C"
