#include "platform/macos/systeme_macos.h"

#include <libproc.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>

#include "platform/macos/conversions_cf.h"

namespace tarmilo::macos {
namespace {

// Room for the processes started between counting them and listing them.
constexpr int MARGE_PIDS = 64;

RefCF<CFBundleRef> ouvrirBundle(const std::string& chemin) {
    RefCF<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(chemin.data()), static_cast<CFIndex>(chemin.size()), true));
    return RefCF<CFBundleRef>(url ? CFBundleCreate(kCFAllocatorDefault, url.get()) : nullptr);
}

}  // namespace

std::vector<int32_t> listerPidsProc() {
    const int nombre = proc_listallpids(nullptr, 0);
    if (nombre < 1) return {};
    std::vector<int> pids(static_cast<size_t>(nombre) + MARGE_PIDS, 0);
    const int ecrits = proc_listallpids(pids.data(), static_cast<int>(pids.size() * sizeof(int)));
    if (ecrits < 1) return {};
    pids.resize(std::min(pids.size(), static_cast<size_t>(ecrits)));
    return {pids.begin(), pids.end()};
}

std::optional<std::string> cheminExecutableProc(int32_t pid) {
    char tampon[PROC_PIDPATHINFO_MAXSIZE] = {};
    const int longueur = proc_pidpath(pid, tampon, sizeof tampon);
    if (longueur < 1) return std::nullopt;
    return std::string(tampon, strnlen(tampon, std::min(sizeof tampon, static_cast<size_t>(longueur))));
}

std::optional<std::string> identifiantDeBundleCF(const std::string& chemin) {
    RefCF<CFBundleRef> bundle = ouvrirBundle(chemin);
    CFStringRef identifiant = bundle ? CFBundleGetIdentifier(bundle.get()) : nullptr;  // owned by the bundle
    if (!identifiant) return std::nullopt;
    return texteDeCF(identifiant);
}

std::optional<std::string> executableDeBundleCF(const std::string& chemin) {
    RefCF<CFBundleRef> bundle = ouvrirBundle(chemin);
    RefCF<CFURLRef> url(bundle ? CFBundleCopyExecutableURL(bundle.get()) : nullptr);
    // As long as a process's executable path may be (PATH_MAX is shorter), so that the path of an
    // application in a deep folder compares with the one proc_pidpath gives.
    UInt8 tampon[PROC_PIDPATHINFO_MAXSIZE] = {};
    if (!url || !CFURLGetFileSystemRepresentation(url.get(), true, tampon, sizeof tampon)) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(tampon));
}

std::string resoudreLiensReels(const std::string& chemin) {
    char resolu[PATH_MAX] = {};
    return realpath(chemin.c_str(), resolu) ? std::string(resolu) : chemin;
}

ListeFenetres listeFenetresCG() {
    RefCF<CFArrayRef> liste(CGWindowListCopyWindowInfo(
        kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID));
    if (!liste || CFGetTypeID(liste.get()) != CFArrayGetTypeID()) return std::nullopt;
    const CFIndex taille = CFArrayGetCount(liste.get());
    std::vector<std::optional<DictionnaireFenetre>> fenetres;
    fenetres.reserve(static_cast<size_t>(taille));
    for (CFIndex i = 0; i < taille; ++i) fenetres.push_back(fenetreDeCF(CFArrayGetValueAtIndex(liste.get(), i)));
    return fenetres;
}

}  // namespace tarmilo::macos
