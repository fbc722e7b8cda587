// Application bundles on Linux: folders laid out as Name.app/Contents/Info.plist and
// Name.app/Contents/MacOS/<executable>, the property list being XML or binary (libplist).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include <plist/plist.h>

#include "platform/linux/processus_linux.h"

namespace tarmilo::linux_ {
namespace {

// An Info.plist larger than this is not a bundle's description: it is not read at all.
constexpr size_t kTailleMaxPlist = size_t{16} << 20;

bool contientNul(const std::string& texte) { return texte.find('\0') != std::string::npos; }

// The whole content of a regular file of at most kTailleMaxPlist bytes. O_NONBLOCK keeps a
// FIFO planted under the name from blocking the open; anything but a regular file is refused.
std::optional<std::string> lireFichierBorne(const std::string& chemin) {
    if (contientNul(chemin)) return std::nullopt;
    int fd = ::open(chemin.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::unique_ptr<int, void (*)(int*)> fermeture(&fd, [](int* f) { ::close(*f); });
    struct stat etat {};
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode) || static_cast<uint64_t>(etat.st_size) > kTailleMaxPlist) {
        return std::nullopt;
    }
    // The buffer has room for one byte more than the size announced; a file that grew since
    // fstat is read on, and refused once it passes the limit.
    std::string contenu(static_cast<size_t>(etat.st_size) + 1, '\0');
    size_t lus = 0;
    for (;;) {
        if (lus == contenu.size()) {
            if (contenu.size() > kTailleMaxPlist) return std::nullopt;
            contenu.resize(std::min(contenu.size() * 2, kTailleMaxPlist + 1));
        }
        ssize_t n = ::read(fd, contenu.data() + lus, contenu.size() - lus);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        lus += static_cast<size_t>(n);
    }
    contenu.resize(lus);
    return contenu;
}

// Bounds that keep libplist's parsing short whatever the file holds. Its binary reader takes
// a time that grows with the square of the nesting depth and makes a copy of an object for
// every reference to it (a few hundred bytes can stand for billions of nodes); its XML reader
// recurses once per nesting level and inserts dictionary keys in a time that grows with the
// square of their number. Real Info.plist files hold a few hundred nodes, ten levels deep.
constexpr uint64_t kNoeudsMaxPlist = 65536;
constexpr uint64_t kProfondeurMaxBinaire = 512;
constexpr size_t kBalisesMaxXml = 2 * kNoeudsMaxPlist;

// An XML property list has one or two tags per node, each opened by '<': counting every '<'
// of the text (comments and all) bounds both the nodes and the nesting.
bool xmlBorne(std::string_view texte) {
    return static_cast<size_t>(std::count(texte.begin(), texte.end(), '<')) <= kBalisesMaxXml;
}

// Unsigned big-endian integer of `largeur` bytes (1 to 8) at `pos`; none outside the text.
std::optional<uint64_t> entierBE(std::string_view octets, uint64_t pos, uint64_t largeur) {
    if (largeur < 1 || largeur > 8 || pos > octets.size() || largeur > octets.size() - pos) {
        return std::nullopt;
    }
    uint64_t valeur = 0;
    for (uint64_t i = 0; i < largeur; ++i) valeur = valeur << 8 | static_cast<unsigned char>(octets[pos + i]);
    return valeur;
}

// The trailer of a binary property list (its last 32 bytes) and its offset table.
struct Binaire {
    std::string_view octets;
    uint64_t largeurDecalage, largeurRef, nbObjets, racine, debutTable;
};

std::optional<Binaire> lireBinaire(std::string_view octets) {
    if (octets.size() < 8 + 32) return std::nullopt;
    const uint64_t fin = octets.size() - 32;
    Binaire b{octets,
              entierBE(octets, fin + 6, 1).value(),
              entierBE(octets, fin + 7, 1).value(),
              entierBE(octets, fin + 8, 8).value(),
              entierBE(octets, fin + 16, 8).value(),
              entierBE(octets, fin + 24, 8).value()};
    bool coherent = b.largeurDecalage >= 1 && b.largeurDecalage <= 8 && b.largeurRef >= 1 && b.largeurRef <= 8 &&
                    b.nbObjets >= 1 && b.nbObjets <= kNoeudsMaxPlist && b.racine < b.nbObjets && b.debutTable >= 8 &&
                    b.debutTable <= fin && b.nbObjets <= (fin - b.debutTable) / b.largeurDecalage;
    if (!coherent) return std::nullopt;
    return b;
}

// The objects an object refers to: the elements of an array or a set, the keys then the
// values of a dictionary, nothing for any other kind; none when the object is malformed.
std::optional<std::vector<uint64_t>> referencesDe(const Binaire& b, uint64_t objet) {
    auto decalage = entierBE(b.octets, b.debutTable + objet * b.largeurDecalage, b.largeurDecalage);
    auto marque = decalage ? entierBE(b.octets, *decalage, 1) : std::nullopt;
    if (!marque) return std::nullopt;
    const uint64_t genre = *marque >> 4;
    if (genre < 0xA || genre > 0xD) return std::vector<uint64_t>{};
    uint64_t nombre = *marque & 0xF;
    uint64_t pos = *decalage + 1;
    if (nombre == 0xF) {  // the count follows as an integer object of 1, 2, 4 or 8 bytes
        auto marqueEntier = entierBE(b.octets, pos, 1);
        if (!marqueEntier || *marqueEntier >> 4 != 0x1 || (*marqueEntier & 0xF) > 3) return std::nullopt;
        const uint64_t largeur = uint64_t{1} << (*marqueEntier & 0xF);
        auto compte = entierBE(b.octets, pos + 1, largeur);
        if (!compte) return std::nullopt;
        nombre = *compte;
        pos += 1 + largeur;
    }
    const uint64_t place = pos <= b.octets.size() ? (b.octets.size() - pos) / b.largeurRef : 0;
    if (nombre > place / (genre == 0xD ? 2 : 1)) return std::nullopt;
    if (genre == 0xD) nombre *= 2;
    std::vector<uint64_t> refs(nombre);
    for (uint64_t i = 0; i < nombre; ++i) {
        auto ref = entierBE(b.octets, pos + i * b.largeurRef, b.largeurRef);
        if (!ref || *ref >= b.nbObjets) return std::nullopt;
        refs[i] = *ref;
    }
    return refs;
}

// Walks the object graph once from the root, depth first with a stack of its own, and
// computes for each object the nodes and levels it stands for once references are expanded.
// A cycle, a malformed object, too many nodes or too many levels refuse the list.
bool binaireBorne(std::string_view octets) {
    auto b = lireBinaire(octets);
    if (!b) return false;
    enum : uint8_t { kNonVu, kEnCours, kFait };
    std::vector<uint8_t> etat(b->nbObjets, kNonVu);
    std::vector<uint64_t> noeuds(b->nbObjets, 0), hauteur(b->nbObjets, 0);
    struct Cadre {
        uint64_t objet;
        std::vector<uint64_t> refs;
        size_t suivant = 0;
    };
    std::vector<Cadre> pile;
    auto entrer = [&](uint64_t objet) {
        if (etat[objet] == kFait) return true;
        if (etat[objet] == kEnCours || pile.size() > kProfondeurMaxBinaire) return false;
        auto refs = referencesDe(*b, objet);
        if (!refs) return false;
        etat[objet] = kEnCours;
        pile.push_back({objet, std::move(*refs)});
        return true;
    };
    if (!entrer(b->racine)) return false;
    while (!pile.empty()) {
        if (pile.back().suivant < pile.back().refs.size()) {
            const uint64_t enfant = pile.back().refs[pile.back().suivant++];
            if (!entrer(enfant)) return false;
            continue;
        }
        const Cadre& cadre = pile.back();
        uint64_t total = 1, niveaux = 0;
        for (uint64_t ref : cadre.refs) {
            total = std::min(total + noeuds[ref], kNoeudsMaxPlist + 1);
            niveaux = std::max(niveaux, hauteur[ref] + 1);
        }
        if (total > kNoeudsMaxPlist || niveaux > kProfondeurMaxBinaire) return false;
        noeuds[cadre.objet] = total;
        hauteur[cadre.objet] = niveaux;
        etat[cadre.objet] = kFait;
        pile.pop_back();
    }
    return true;
}

// plist_from_memory tells the two forms apart by the same test.
bool structureBornee(std::string_view contenu) {
    const auto taille = static_cast<uint32_t>(contenu.size());
    return plist_is_binary(contenu.data(), taille) ? binaireBorne(contenu) : xmlBorne(contenu);
}

using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

// The string value under `cle` in the root dictionary of the bundle's Info.plist; none when
// the file is missing, unreadable, too large or too intricate, not a property list, not a dictionary at its
// root, or when the key is absent or holds something other than a string without NUL bytes.
std::optional<std::string> chaineDeInfoPlist(const std::string& cheminBundle, const char* cle) {
    auto contenu = lireFichierBorne(cheminBundle + "/Contents/Info.plist");
    if (!contenu || contenu->empty() || !structureBornee(*contenu)) return std::nullopt;
    plist_t brut = nullptr;
    plist_from_memory(contenu->data(), static_cast<uint32_t>(contenu->size()), &brut);
    Plist racine(brut, &plist_free);
    if (!racine || plist_get_node_type(racine.get()) != PLIST_DICT) return std::nullopt;
    plist_t valeur = plist_dict_get_item(racine.get(), cle);
    if (!valeur || plist_get_node_type(valeur) != PLIST_STRING) return std::nullopt;
    uint64_t longueur = 0;
    const char* texte = plist_get_string_ptr(valeur, &longueur);
    if (!texte) return std::nullopt;
    std::string chaine(texte, static_cast<size_t>(longueur));
    // A NUL byte (binary lists and XML character references can hold one) makes no
    // identifier or file name: the string is refused, as when the key is absent.
    if (contientNul(chaine)) return std::nullopt;
    return chaine;
}

// A main executable's name must name an entry of Contents/MacOS itself.
bool nomDansLeDossier(const std::string& nom) {
    return !nom.empty() && nom != "." && nom != ".." && nom.find('/') == std::string::npos && !contientNul(nom);
}

bool fichierRegulier(const std::string& chemin) {
    struct stat etat {};
    return ::stat(chemin.c_str(), &etat) == 0 && S_ISREG(etat.st_mode);
}

}  // namespace

std::optional<std::string> identifiantDeBundlePlist(const std::string& cheminBundle) {
    return chaineDeInfoPlist(cheminBundle, "CFBundleIdentifier");
}

// The path under Contents/MacOS, links not resolved: the caller resolves them. A name that
// is a symbolic link to a regular file qualifies; a dangling link or a folder does not.
std::optional<std::string> executableDeBundlePlist(const std::string& cheminBundle) {
    auto nom = chaineDeInfoPlist(cheminBundle, "CFBundleExecutable");
    if (!nom || !nomDansLeDossier(*nom)) return std::nullopt;
    std::string chemin = cheminBundle + "/Contents/MacOS/" + *nom;
    if (!fichierRegulier(chemin)) return std::nullopt;
    return chemin;
}

}  // namespace tarmilo::linux_
