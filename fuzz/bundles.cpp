// Fuzz target of the Linux bundle reader. The input becomes the Contents/Info.plist of a
// bundle in a temporary folder (XML or binary property list, or anything else); the bundle
// also holds Contents/MacOS/tarmilo-fuzz, a regular file. Checked: the identifier and the
// main executable are none or strings without NUL bytes; an identifier read is the
// CFBundleIdentifier string of the root dictionary as libplist reads it; an executable read
// is the bundle's Contents/MacOS/ followed by the CFBundleExecutable string, a plain name
// of a regular file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <plist/plist.h>

#include "platform/linux/processus_linux.h"

namespace {

std::string dossierBundle;

[[noreturn]] void echec(const char* quoi) {
    std::fprintf(stderr, "propriété violée : %s\n", quoi);
    std::abort();
}

void verifier(bool condition, const char* quoi) {
    if (!condition) echec(quoi);
}

void supprimerDossierTemporaire() {
    if (dossierBundle.empty()) return;
    const std::string racine = dossierBundle.substr(0, dossierBundle.rfind('/'));
    ::unlink((dossierBundle + "/Contents/Info.plist").c_str());
    ::unlink((dossierBundle + "/Contents/MacOS/tarmilo-fuzz").c_str());
    ::rmdir((dossierBundle + "/Contents/MacOS").c_str());
    ::rmdir((dossierBundle + "/Contents").c_str());
    ::rmdir(dossierBundle.c_str());
    ::rmdir(racine.c_str());
}

// The string under `cle` in the root dictionary, read with libplist alone.
std::optional<std::string> chaineLibplist(const uint8_t* donnees, size_t taille, const char* cle) {
    plist_t racine = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(donnees), static_cast<uint32_t>(taille), &racine);
    std::optional<std::string> resultat;
    if (racine && plist_get_node_type(racine) == PLIST_DICT) {
        plist_t v = plist_dict_get_item(racine, cle);
        uint64_t longueur = 0;
        const char* texte = v && plist_get_node_type(v) == PLIST_STRING ? plist_get_string_ptr(v, &longueur) : nullptr;
        if (texte) resultat = std::string(texte, static_cast<size_t>(longueur));
    }
    if (racine) plist_free(racine);
    return resultat;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string modele = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarmilo-fuzz-XXXXXX";
    if (!::mkdtemp(modele.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    dossierBundle = modele + "/Fuzz.app";
    for (const char* sous : {"", "/Contents", "/Contents/MacOS"}) {
        if (::mkdir((dossierBundle + sous).c_str(), 0700) != 0) {
            std::perror("mkdir");
            std::exit(1);
        }
    }
    std::FILE* exe = std::fopen((dossierBundle + "/Contents/MacOS/tarmilo-fuzz").c_str(), "w");
    if (!exe) std::exit(1);
    std::fclose(exe);
    std::atexit(supprimerDossierTemporaire);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    {
        std::FILE* f = std::fopen((dossierBundle + "/Contents/Info.plist").c_str(), "wb");
        verifier(f != nullptr, "Info.plist non créé");
        verifier(std::fwrite(donnees, 1, taille, f) == taille, "Info.plist non écrit");
        std::fclose(f);
    }
    const auto identifiant = tarmilo::linux_::identifiantDeBundlePlist(dossierBundle);
    const auto executable = tarmilo::linux_::executableDeBundlePlist(dossierBundle);

    if (identifiant) {
        verifier(identifiant->find('\0') == std::string::npos, "identifiant avec un octet NUL");
        verifier(identifiant == chaineLibplist(donnees, taille, "CFBundleIdentifier"),
                 "identifiant différent de celui de libplist");
    }
    if (executable) {
        verifier(executable->find('\0') == std::string::npos, "exécutable avec un octet NUL");
        const std::string prefixe = dossierBundle + "/Contents/MacOS/";
        verifier(executable->rfind(prefixe, 0) == 0, "exécutable hors de Contents/MacOS");
        const std::string nom = executable->substr(prefixe.size());
        verifier(!nom.empty() && nom != "." && nom != ".." && nom.find('/') == std::string::npos,
                 "nom d'exécutable qui n'est pas un nom simple");
        verifier(nom == chaineLibplist(donnees, taille, "CFBundleExecutable"),
                 "exécutable différent de celui de libplist");
        struct stat etat {};
        verifier(::stat(executable->c_str(), &etat) == 0 && S_ISREG(etat.st_mode),
                 "exécutable qui n'est pas un fichier régulier");
    }
    return 0;
}
