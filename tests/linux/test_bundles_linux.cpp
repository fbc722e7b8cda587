// The Linux process list, executable paths and bundle reading, on real files and processes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "platform/linux/processus_linux.h"

// Checks the Linux functions that read a bundle's identifier and executable, resolve links, list
// processes and find a process's executable, using real files and real children. Small builders
// produce Info.plist contents as XML, through libplist, or byte by byte where libplist's writer
// would not produce the shape needed. The table in casBundles pairs those contents with files to
// create and the two expected answers, and one parameterised test lays out a temporary bundle for
// the case and compares. The process tests spawn or fork children, so their order matters: wait
// for the child's image before touching its file, and reap before expecting the pid to be gone.
extern char** environ;

namespace tarmilo::linux_ {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed afterwards.
class DossierTemporaire {
public:
    // mkdtemp overwrites the XXXXXX in the buffer it is given, so the template must be a writable
    // string. The path is copied into chemin_ before that string goes away.
    DossierTemporaire() {
        std::string modele = (fs::temp_directory_path() / "tarmilo-bundles.XXXXXX").string();
        chemin_ = ::mkdtemp(modele.data());
    }
    ~DossierTemporaire() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignoree;
        fs::remove_all(chemin_, ignoree);
    }
    // The path is not canonical: tests that compare it with a resolved path pass it through
    // fs::canonical first.
    const fs::path& chemin() const { return chemin_; }

private:
    fs::path chemin_;
};

// Creates the parent folders, then writes the full length of the string, zero bytes included. The
// stream is a temporary, so the file is flushed and closed by the end of the statement.
void ecrireFichier(const fs::path& chemin, const std::string& contenu) {
    fs::create_directories(chemin.parent_path());
    std::ofstream(chemin, std::ios::binary) << contenu;
}

// --- Info.plist contents ---

std::string xmlDict(const std::string& entrees) {
    // The entries are inserted as they are, without escaping, which lets cases supply entities,
    // other value types or broken markup.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           entrees + "</dict>\n</plist>\n";
}

// No escaping here either: a value written as "&amp;é" is expected back from the parser as "&é".
std::string xmlCle(const std::string& cle, const std::string& valeur) {
    return "<key>" + cle + "</key><string>" + valeur + "</string>\n";
}

std::string xmlBundle(const std::string& identifiant, const std::string& executable) {
    return xmlDict(xmlCle("CFBundleIdentifier", identifiant) + xmlCle("CFBundleExecutable", executable));
}

// The binary form of a property list built with libplist (which takes the list).
std::string binaire(plist_t racine) {
    // The buffer is allocated by libplist and must go back through plist_to_bin_free. It is copied
    // with its explicit length because the binary form contains zero bytes. The list is freed too,
    // so a caller must not use racine afterwards.
    char* octets = nullptr;
    uint32_t longueur = 0;
    plist_to_bin(racine, &octets, &longueur);
    std::string resultat(octets, longueur);
    plist_to_bin_free(octets);
    plist_free(racine);
    return resultat;
}

// The dictionary takes ownership of the two string nodes, so freeing it frees them. The caller
// owns the dictionary and normally hands it straight to binaire.
plist_t dictBundle(const std::string& identifiant, const std::string& executable) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(identifiant.c_str()));
    plist_dict_set_item(dict, "CFBundleExecutable", plist_new_string(executable.c_str()));
    return dict;
}

// --- Binary lists written by hand, for what libplist's writer does not produce ---

std::string grandBoutiste(uint64_t valeur, int octets) {
    // Emits the highest byte first, the cast keeping the low 8 bits of each shift. For example
    // grandBoutiste(300, 4) gives 00 00 01 2C. octets must not exceed 8, the width of the value.
    std::string resultat;
    for (int i = octets - 1; i >= 0; --i) resultat += static_cast<char>(valeur >> (8 * i));
    return resultat;
}

// Encoded objects: an ASCII string, an array and a dictionary (references on 4 bytes), true.
std::string objetChaine(const std::string& texte) {
    // 5 in the high half of the marker means ASCII string, and F in the low half means that the
    // length follows as an integer object; 0x12 announces a 4-byte integer. This long form is used
    // even for short texts: "T" becomes 5F 12 00 00 00 01 54.
    return std::string(1, '\x5F') + '\x12' + grandBoutiste(texte.size(), 4) + texte;
}
std::string objetConteneur(char marque, const std::vector<uint32_t>& refs) {
    // A dictionary (0xDF) counts pairs while refs holds keys and values, hence the division: six
    // references give a count of 3. An array (0xAF) counts its references directly.
    std::string o = std::string(1, marque) + '\x12' + grandBoutiste(refs.size() / (marque == '\xDF' ? 2 : 1), 4);
    // Four bytes per reference, which must agree with the reference size that assembler writes in
    // the trailer.
    for (uint32_t r : refs) o += grandBoutiste(r, 4);
    return o;
}
const std::string kObjetVrai = "\x09";

// A binary list of the given objects, object 0 being the root.
std::string assembler(const std::vector<std::string>& objets) {
    // The offset table is built alongside the objects: an object's offset is the length of the
    // output just before it is appended. The first is therefore 8, the length of the header.
    std::string o = "bplist00", table;
    for (const std::string& objet : objets) {
        table += grandBoutiste(o.size(), 4);
        o += objet;
    }
    const uint64_t debutTable = o.size();
    // The trailer is 32 bytes: six zeros, the size of an offset (4), the size of a reference (4),
    // then three 8-byte numbers: the object count, the root's index (0) and the position of the
    // offset table.
    return o + table + std::string(6, '\0') + "\x04\x04" + grandBoutiste(objets.size(), 8) + grandBoutiste(0, 8) +
           grandBoutiste(debutTable, 8);
}

// {"CFBundleIdentifier": "org.exemple.T", "CFBundleExecutable": executable, "X": object 6}
// followed by `suite`, the objects from 6 on.
std::string binaireAvec(const std::string& executable, std::vector<std::string> suite) {
    // References in a dictionary list the keys first, then the values: 1, 2 and 3 are the keys,
    // paired with 4, 5 and 6. Positions in this vector are the object numbers, so inserting an
    // object here would shift the references used by binaireEnchaine.
    std::vector<std::string> objets = {objetConteneur('\xDF', {1, 2, 3, 4, 5, 6}),
                                       objetChaine("CFBundleIdentifier"),
                                       objetChaine("CFBundleExecutable"),
                                       objetChaine("X"),
                                       objetChaine("org.exemple.T"),
                                       objetChaine(executable)};
    objets.insert(objets.end(), suite.begin(), suite.end());
    // With an empty `suite`, reference 6 would point past the last object, so a plain true fills
    // that place.
    if (objets.size() == 6) objets.push_back(kObjetVrai);
    return assembler(objets);
}

// Under "X", `nombre` arrays each holding `largeur` references to the next one: a chain when
// `largeur` is 1, a graph that stands for 2^nombre nodes when it is 2; with `cycle` the last
// array refers back to the first.
std::string binaireEnchaine(uint32_t nombre, uint32_t largeur, bool cycle) {
    // Array i becomes object 6 + i, because binaireAvec places `suite` from 6 on. With nombre = 3,
    // objects 6, 7 and 8 refer to 7, 8 and 9, where 9 is the closing true; with `cycle`, object 8
    // refers back to 6 instead.
    std::vector<std::string> suite;
    for (uint32_t i = 0; i < nombre; ++i) {
        const uint32_t suivant = i + 1 < nombre ? 6 + i + 1 : (cycle ? 6 : 6 + nombre);
        // Repeating the same reference keeps the file tiny while the expansion doubles at each
        // level. A two-reference array takes 14 bytes, so 64 of them stay under 1 KB yet stand for
        // 2^64 nodes, whereas 10 of them stand for a harmless 1024.
        suite.push_back(objetConteneur('\xAF', std::vector<uint32_t>(largeur, suivant)));
    }
    // Without a cycle the last array refers to object 6 + nombre, which has to exist.
    if (!cycle) suite.push_back(kObjetVrai);
    return binaireAvec("T", suite);
}

// Nests `niveaux` empty arrays under "X", inside the root dictionary. At 15 characters per level,
// a million levels make about 15 MB, less than the 17 MiB padding of the "enorme" case. There is
// no CFBundleExecutable, so no executable is expected at either depth.
std::string xmlImbrique(size_t niveaux) {
    std::string ouvre, ferme;
    for (size_t i = 0; i < niveaux; ++i) ouvre += "<array>", ferme += "</array>";
    return xmlDict(xmlCle("CFBundleIdentifier", "org.exemple.T") + "<key>X</key>" + ouvre + ferme);
}

// --- Bundle fixtures ---

enum class Genre { fichier, lienVersFichier, lienCasse, dossier, fifo };

// The default genre lets the table write {"Contents/x"} for a regular file.
struct Entree {
    std::string chemin;  // relative to the bundle folder
    Genre genre = Genre::fichier;
};

// One row of the table. The contents are a function, so the large ones are built when the case
// runs. An empty identifiant or executable means that the matching function must return nothing.
struct CasBundle {
    std::string nom;
    std::function<std::string()> infoPlist;  // nothing: no Info.plist
    std::vector<Entree> entrees;
    std::optional<std::string> identifiant;
    std::optional<std::string> executable;  // relative to Contents/MacOS
};

const Entree kExecutableT{"Contents/MacOS/T"};

// Creates one entry inside the bundle, with its parent folders. It returns void because ASSERT_EQ
// needs that; a failed assertion leaves this function but does not by itself stop the calling
// test.
void creerEntree(const fs::path& bundle, const Entree& e) {
    const fs::path chemin = bundle / e.chemin;
    fs::create_directories(chemin.parent_path());
    switch (e.genre) {
        // The file is created without execute permission, so the cases that expect "T" also show
        // that a regular file is enough to be returned.
        case Genre::fichier: ecrireFichier(chemin, "#!/bin/sh\n"); break;
        case Genre::lienVersFichier:
            ecrireFichier(bundle / "Contents/Resources/vrai", "#!/bin/sh\n");
            // A relative target is resolved from the link's own folder: from Contents/MacOS it
            // leads to Contents/Resources/vrai.
            fs::create_symlink("../Resources/vrai", chemin);
            break;
        case Genre::lienCasse: fs::create_symlink("../Resources/absent", chemin); break;
        case Genre::dossier: fs::create_directories(chemin); break;
        // Opening a FIFO for reading normally blocks until a writer appears, and none does here: a
        // reader that did not guard against it would hang the test.
        case Genre::fifo: ASSERT_EQ(::mkfifo(chemin.c_str(), 0600), 0); break;
    }
}

// Varies the identifier's value alone; the executable stays valid, so these cases show that a bad
// identifier does not prevent the executable from being found.
std::string xmlIdentifiant(const std::string& valeurXml) {
    return xmlDict("<key>CFBundleIdentifier</key>" + valeurXml + xmlCle("CFBundleExecutable", "T"));
}

std::vector<CasBundle> casBundles() {
    // Captured by value in the "xml_tronque" row, whose lambda runs long after this function has
    // returned.
    const std::string complet = xmlBundle("org.exemple.T", "T");
    return {
        {"xml", [] { return xmlBundle("org.exemple.T", "T"); }, {kExecutableT}, "org.exemple.T", "T"},
        {"binaire", [] { return binaire(dictBundle("org.exemple.T", "T")); }, {kExecutableT}, "org.exemple.T", "T"},
        {"binaire_unicode",
         [] { return binaire(dictBundle("org.exemple.été « T »", "T")); },
         {kExecutableT},
         "org.exemple.été « T »",
         "T"},
        {"xml_unicode_et_entites",
         [] { return xmlBundle("org.exemple.&amp;é", "T"); },
         {kExecutableT},
         "org.exemple.&é",
         "T"},
        {"sans_info_plist", nullptr, {kExecutableT}, std::nullopt, std::nullopt},
        {"vide", [] { return std::string(); }, {kExecutableT}, std::nullopt, std::nullopt},
        {"pas_une_liste",
         [] { return std::string("CFBundleIdentifier = org.exemple.T\n"); },
         {kExecutableT},
         std::nullopt,
         std::nullopt},
        {"xml_tronque",
         [complet] { return complet.substr(0, complet.size() / 2); },
         {kExecutableT},
         std::nullopt,
         std::nullopt},
        {"xml_mal_forme",
         [] { return xmlDict("<key>CFBundleIdentifier</key><string>a</strin>"); },
         {kExecutableT},
         std::nullopt,
         std::nullopt},
        {"binaire_tronque",
         [] {
             std::string b = binaire(dictBundle("org.exemple.T", "T"));
             // Ten bytes fewer cut into the 32-byte trailer, so the last 32 bytes of the file no
             // longer line up with its fields.
             return b.substr(0, b.size() - 10);
         },
         {kExecutableT},
         std::nullopt,
         std::nullopt},
        {"binaire_sans_queue",
         [] { return binaire(dictBundle("org.exemple.T", "T")).substr(0, 20); },
         {kExecutableT},
         std::nullopt,
         std::nullopt},
        {"enorme",
         [] {
             // Well-formed XML whose 17 MiB of padding is the reason for refusing it: the same
             // shape with 2 MiB, in the next case, must still give the identifier.
             return xmlDict(xmlCle("CFBundleIdentifier", "org.exemple.T") +
                            xmlCle("Remplissage", std::string(17u << 20, 'x')));
         },
         {kExecutableT},
         std::nullopt,
         std::nullopt},
        {"grand_sous_la_borne",
         [] {
             return xmlDict(xmlCle("CFBundleIdentifier", "org.exemple.T") +
                            xmlCle("Remplissage", std::string(2u << 20, 'x')));
         },
         {},
         "org.exemple.T",
         std::nullopt},
        {"identifiant_entier",
         [] { return xmlIdentifiant("<integer>5</integer>"); },
         {kExecutableT},
         std::nullopt,
         "T"},
        {"identifiant_avec_nul",
         [] { return xmlIdentifiant(std::string("<string>org.exe") + '\0' + "mple.T</string>"); },
         {kExecutableT},
         std::nullopt,
         "T"},
        {"identifiant_tableau",
         [] { return xmlIdentifiant("<array><string>a</string></array>"); },
         {kExecutableT},
         std::nullopt,
         "T"},
        {"identifiant_booleen_binaire",
         [] {
             // A boolean in place of the identifier, this time in the binary form. The executable
             // key is absent, so neither answer exists.
             plist_t d = plist_new_dict();
             plist_dict_set_item(d, "CFBundleIdentifier", plist_new_bool(1));
             return binaire(d);
         },
         {},
         std::nullopt,
         std::nullopt},
        {"racine_tableau",
         [] {
             // The identifier's text is present, but in an array at the root, where there is no
             // key to look it up by.
             return std::string(
                 "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
                 "<string>org.exemple.T</string></array></plist>");
         },
         {kExecutableT},
         std::nullopt,
         std::nullopt},
        {"racine_chaine_binaire",
         [] { return binaire(plist_new_string("org.exemple.T")); },
         {kExecutableT},
         std::nullopt,
         std::nullopt},
        {"info_plist_dossier",
         nullptr,
         {kExecutableT, {"Contents/Info.plist", Genre::dossier}},
         std::nullopt,
         std::nullopt},
        {"info_plist_fifo", nullptr, {kExecutableT, {"Contents/Info.plist", Genre::fifo}}, std::nullopt, std::nullopt},
        {"executable_manquant", [] { return xmlBundle("org.exemple.T", "T"); }, {}, "org.exemple.T", std::nullopt},
        {"executable_hors_du_dossier",
         [] { return xmlBundle("org.exemple.T", "../x"); },
         {{"Contents/x"}},
         "org.exemple.T",
         std::nullopt},
        {"executable_chemin_absolu",
         [] { return xmlBundle("org.exemple.T", "/bin/sh"); },
         {},
         "org.exemple.T",
         std::nullopt},
        {"executable_point_point", [] { return xmlBundle("org.exemple.T", ".."); }, {}, "org.exemple.T", std::nullopt},
        {"executable_point", [] { return xmlBundle("org.exemple.T", "."); }, {}, "org.exemple.T", std::nullopt},
        {"executable_sous_dossier",
         [] { return xmlBundle("org.exemple.T", "bin/T"); },
         {{"Contents/MacOS/bin/T"}},
         "org.exemple.T",
         std::nullopt},
        {"executable_vide",
         [] { return xmlBundle("org.exemple.T", ""); },
         {kExecutableT},
         "org.exemple.T",
         std::nullopt},
        {"executable_entier",
         [] {
             // The reverse of the identifier cases: an executable of the wrong type must not hide
             // a valid identifier.
             return xmlDict(xmlCle("CFBundleIdentifier", "org.exemple.T") +
                            "<key>CFBundleExecutable</key><integer>1</integer>");
         },
         {kExecutableT},
         "org.exemple.T",
         std::nullopt},
        {"binaire_ecrit_a_la_main", [] { return binaireAvec("T", {}); }, {kExecutableT}, "org.exemple.T", "T"},
        // libplist ends a string at a zero byte: what follows it cannot lead out of the folder.
        {"executable_avec_octet_nul",
         [] { return binaireAvec(std::string("T\0/../../x", 11), {}); },
         {kExecutableT, {"x"}},
         "org.exemple.T",
         "T"},
        {"executable_lien",
         [] { return xmlBundle("org.exemple.T", "T"); },
         {{"Contents/MacOS/T", Genre::lienVersFichier}},
         "org.exemple.T",
         "T"},
        {"executable_lien_casse",
         [] { return xmlBundle("org.exemple.T", "T"); },
         {{"Contents/MacOS/T", Genre::lienCasse}},
         "org.exemple.T",
         std::nullopt},
        {"executable_dossier",
         [] { return xmlBundle("org.exemple.T", "T"); },
         {{"Contents/MacOS/T", Genre::dossier}},
         "org.exemple.T",
         std::nullopt},
        // Structures that would make the parser recurse, loop or expand without end.
        {"xml_peu_profond", [] { return xmlImbrique(200); }, {}, "org.exemple.T", std::nullopt},
        {"xml_trop_profond", [] { return xmlImbrique(1'000'000); }, {}, std::nullopt, std::nullopt},
        {"xml_trop_de_cles",
         [] {
             // About 1.7 MB of flat entries, smaller than the accepted 2 MiB case and with no deep
             // nesting, so what gets this list refused is its number of nodes.
             std::string cles;
             for (int i = 0; i < 70'000; ++i) cles += "<key>k" + std::to_string(i) + "</key><true/>";
             return xmlDict(xmlCle("CFBundleIdentifier", "org.exemple.T") + cles);
         },
         {},
         std::nullopt,
         std::nullopt},
        {"binaire_peu_profond", [] { return binaireEnchaine(100, 1, false); }, {}, "org.exemple.T", std::nullopt},
        {"binaire_partage_modere", [] { return binaireEnchaine(10, 2, false); }, {}, "org.exemple.T", std::nullopt},
        {"binaire_trop_profond", [] { return binaireEnchaine(60'000, 1, false); }, {}, std::nullopt, std::nullopt},
        {"binaire_partage_exponentiel", [] { return binaireEnchaine(64, 2, false); }, {}, std::nullopt, std::nullopt},
        {"binaire_cycle", [] { return binaireEnchaine(3, 1, true); }, {}, std::nullopt, std::nullopt},
    };
}

class Bundles : public ::testing::TestWithParam<CasBundle> {};

// Lays out one bundle per case in a fresh folder, then asks both functions about it. Each answer
// is compared separately, since one may exist without the other.
TEST_P(Bundles, IdentifiantEtExecutable) {
    const CasBundle& cas = GetParam();
    DossierTemporaire dossier;
    const fs::path bundle = dossier.chemin() / "T.app";
    // Created in all cases, so that a missing executable is not confused with a missing folder.
    fs::create_directories(bundle / "Contents/MacOS");
    // An empty std::function tests false and leaves Info.plist out. The rows that make Info.plist
    // a folder or a FIFO depend on this, as the name must still be free when their entries are
    // created.
    if (cas.infoPlist) ecrireFichier(bundle / "Contents/Info.plist", cas.infoPlist());
    for (const Entree& e : cas.entrees) creerEntree(bundle, e);

    EXPECT_EQ(identifiantDeBundlePlist(bundle.string()), cas.identifiant);
    std::optional<std::string> attendu;
    // The expected path is the bundle path as given plus the name, without resolving links: for
    // "executable_lien" it is the link itself, not the file it leads to.
    if (cas.executable) attendu = (bundle / "Contents/MacOS" / *cas.executable).string();
    EXPECT_EQ(executableDeBundlePlist(bundle.string()), attendu);
}

// The row's name becomes the end of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cas, Bundles, ::testing::ValuesIn(casBundles()),
                         [](const auto& info) { return info.param.nom; });

TEST(BundlesChemins, CheminInvalideOuAbsent) {
    EXPECT_EQ(identifiantDeBundlePlist(""), std::nullopt);
    EXPECT_EQ(identifiantDeBundlePlist("/nulle/part/X.app"), std::nullopt);
    DossierTemporaire dossier;
    const fs::path bundle = dossier.chemin() / "T.app";
    ecrireFichier(bundle / "Contents/Info.plist", xmlBundle("org.exemple.T", "T"));
    ecrireFichier(bundle / "Contents/MacOS/T", "");
    // A zero byte ends the path for the system: the path must not be read cut short.
    const std::string avecNul = bundle.string() + std::string("\0/ailleurs", 10);
    // The bundle before the zero byte is readable, so a path cut short there would give
    // "org.exemple.T" instead of nothing.
    EXPECT_EQ(identifiantDeBundlePlist(avecNul), std::nullopt);
    EXPECT_EQ(executableDeBundlePlist(avecNul), std::nullopt);
}

// --- resoudreLiensReels ---

TEST(ResoudreLiens, LiensPointsEtChemins) {
    DossierTemporaire dossier;
    // The temporary folder may itself lie behind a link; without canonical, the expected path
    // could differ from the resolved one.
    const fs::path d = fs::canonical(dossier.chemin());
    ecrireFichier(d / "vrai/fichier", "x");
    fs::create_symlink(d / "vrai", d / "lienDossier");
    // Makes a chain of two links: lienFichier leads to lienDossier/fichier, and lienDossier leads
    // to vrai.
    fs::create_symlink("lienDossier/fichier", d / "lienFichier");
    fs::create_symlink("nulle-part", d / "casse");
    const std::string attendu = (d / "vrai/fichier").string();

    EXPECT_EQ(resoudreLiensReels((d / "lienFichier").string()), attendu);
    // Mixes a link, ".", ".." and a double slash: lienDossier leads to vrai, ".." goes back up to
    // d, and the second lienDossier leads to vrai again.
    EXPECT_EQ(resoudreLiensReels((d / "lienDossier/./../lienDossier//fichier").string()), attendu);
    EXPECT_EQ(resoudreLiensReels(attendu), attendu);
    // What cannot be resolved comes back unchanged: a missing file, a broken link, an empty
    // string, a missing relative path, and a real path followed by a zero byte, which would look
    // resolvable if it were cut there.
    for (const std::string& inchange : {(d / "absent").string(), (d / "casse").string(), std::string(),
                                        std::string("relatif-absent"), attendu + std::string("\0x", 2)}) {
        EXPECT_EQ(resoudreLiensReels(inchange), inchange);
    }
}

// --- /proc ---

// A child process running `programme` with `args`; killed and reaped on destruction.
class Enfant {
public:
    Enfant(const std::string& programme, std::vector<std::string> args) {
        // The program's name becomes argv[0]. It must be inserted before the pointers are
        // collected, since argv points into the strings of args and an insertion moves them.
        args.insert(args.begin(), programme);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number rather than setting errno. On failure pid_ becomes
        // -1, which the tests catch with ASSERT_GT and the destructor ignores.
        if (::posix_spawn(&pid_, programme.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~Enfant() {
        // The guard matters: kill with -1 would signal all the processes this user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            recolter();
        }
    }
    pid_t pid() const { return pid_; }
    // Blocks until the child ends, then forgets its pid, so that the destructor does not signal a
    // number the system may have given to another process.
    void recolter() {
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Waits until the child has replaced its image (posix_spawn may return before the exec).
bool attendreImage(pid_t pid, const std::string& chemin) {
    // At most 500 waits of 10 ms, about 5 seconds, before giving up.
    for (int i = 0; i < 500; ++i) {
        if (cheminExecutableProc(pid) == chemin) return true;
        ::usleep(10'000);
    }
    return false;
}

TEST(ProcessusProc, ListeContientCeProcessusEtSesEnfants) {
    // The sleep outlasts the test, and the destructor ends it early. There is no need to wait for
    // the exec here, since the pid exists as soon as the spawn succeeds.
    Enfant enfant("/bin/sleep", {"30"});
    ASSERT_GT(enfant.pid(), 0);
    const std::vector<int32_t> pids = listerPidsProc();
    EXPECT_NE(std::find(pids.begin(), pids.end(), ::getpid()), pids.end());
    EXPECT_NE(std::find(pids.begin(), pids.end(), enfant.pid()), pids.end());
    EXPECT_NE(std::find(pids.begin(), pids.end(), 1), pids.end());
    for (int32_t pid : pids) EXPECT_GT(pid, 0);
}

TEST(ProcessusProc, CheminDeCeProcessusEstLeBinaireDuTest) {
    // program_invocation_name is argv[0], possibly relative to the current folder, so it is made
    // canonical before the comparison.
    EXPECT_EQ(cheminExecutableProc(::getpid()), fs::canonical(program_invocation_name).string());
}

TEST(ProcessusProc, CheminDUnProgrammeLanceDepuisUnBundle) {
    DossierTemporaire dossier;
    const fs::path exe = fs::canonical(dossier.chemin()) / "T.app/Contents/MacOS/T";
    fs::create_directories(exe.parent_path());
    // copy_file also copies the permissions, so the copy can be run. A real binary is needed: for
    // a script, the process's executable would be the interpreter.
    fs::copy_file("/bin/sleep", exe);
    Enfant enfant(exe.string(), {"30"});
    ASSERT_GT(enfant.pid(), 0);
    EXPECT_TRUE(attendreImage(enfant.pid(), exe.string()));
}

// An executable removed or replaced while its process runs: the process is still the program
// started from that path, so the path comes without the kernel's " (deleted)" mark; a file
// whose name really ends with that text keeps it.
TEST(ProcessusProc, ExecutableSupprimeOuRemplace) {
    DossierTemporaire dossier;
    const fs::path d = fs::canonical(dossier.chemin());
    const fs::path supprime = d / "supprime", remplace = d / "remplace", nomme = d / "nomme (deleted)";
    for (const fs::path& p : {supprime, remplace, nomme}) fs::copy_file("/bin/sleep", p);
    Enfant a(supprime.string(), {"30"}), b(remplace.string(), {"30"}), c(nomme.string(), {"30"});
    // All three children must have their image before the files change; otherwise an exec could
    // find its file gone or start the replacement.
    ASSERT_TRUE(attendreImage(a.pid(), supprime.string()));
    ASSERT_TRUE(attendreImage(b.pid(), remplace.string()));
    ASSERT_TRUE(attendreImage(c.pid(), nomme.string()));

    fs::remove(supprime);
    fs::copy_file("/bin/sleep", d / "nouveau");
    // The rename puts a different file under the same name while b still runs the old one. Writing
    // over the running binary in place would be refused by the kernel.
    fs::rename(d / "nouveau", remplace);
    EXPECT_EQ(cheminExecutableProc(a.pid()), supprime.string());
    EXPECT_EQ(cheminExecutableProc(b.pid()), remplace.string());
    // This file was not removed, so the text at the end belongs to its name and must not be
    // stripped.
    EXPECT_EQ(cheminExecutableProc(c.pid()), nomme.string());
}

TEST(ProcessusProc, ProcessusTermineRecolteOuNon) {
    Enfant enfant("/bin/true", {});
    ASSERT_GT(enfant.pid(), 0);
    // Copied because recolter resets the pid held by the object.
    const pid_t pid = enfant.pid();
    // Ended but not reaped (a zombie): still listed, but it has no executable any more.
    siginfo_t info{};
    // Waits for the exit, while WNOWAIT leaves the child unreaped, so the zombie state is certain
    // when the path is read.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(cheminExecutableProc(pid), std::nullopt);
    enfant.recolter();
    EXPECT_EQ(cheminExecutableProc(pid), std::nullopt);
}

TEST(ProcessusProc, IdentifiantsImpossibles) {
    // Zero and negative numbers name no process, and INT32_MAX lies above the largest pid Linux
    // hands out.
    for (int32_t pid : {0, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(cheminExecutableProc(pid), std::nullopt) << pid;
}

// Without the right to read another user's process, the answer is none. The check runs in a
// child that gives up root, so the test process keeps its rights.
TEST(ProcessusProc, SansPermissionRienSansPlanter) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give up its rights";
    struct stat init {};
    ASSERT_EQ(::stat("/proc/1", &init), 0);
    // If pid 1 belonged to another user, giving up root would not prove that access is refused.
    if (init.st_uid != 0) GTEST_SKIP() << "pid 1 does not belong to root here";
    const pid_t enfant = ::fork();
    ASSERT_GE(enfant, 0);
    if (enfant == 0) {
        // The group goes first: once setuid has given up root, setgid would no longer be
        // permitted.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const bool lisible = cheminExecutableProc(1).has_value();
        // The child's own path must stay readable, so that an answer of none for pid 1 cannot come
        // from a lookup that fails for everything. The result leaves through _exit, which skips
        // the exit handlers inherited from the test process.
        const bool sienne = cheminExecutableProc(::getpid()).has_value();
        ::_exit(lisible ? 1 : (sienne ? 0 : 2));
    }
    int statut = 0;
    ASSERT_EQ(::waitpid(enfant, &statut, 0), enfant);
    ASSERT_TRUE(WIFEXITED(statut));
    EXPECT_EQ(WEXITSTATUS(statut), 0) << "1: pid 1 readable without rights, 2: own path unreadable, 3: setuid";
}

// Kernel threads have no executable. They are visible only outside a private pid namespace.
TEST(ProcessusProc, FilsDuNoyauSansExecutable) {
    int vus = 0;
    for (int32_t pid : listerPidsProc()) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string ligne;
        // A process may end between the listing and this read, in which case it is skipped. The
        // name in parentheses may itself contain spaces or ')', so the fields are counted from the
        // last ')'.
        if (!std::getline(stat, ligne) || ligne.rfind(')') == std::string::npos) continue;
        std::istringstream apres(ligne.substr(ligne.rfind(')') + 2));
        std::string champ;
        // After seven reads champ holds the flags. From "2 (kthreadd) S 0 0 0 0 -1 2129984" it
        // ends on 2129984, which is 0x208040 and has the 0x00200000 bit set.
        for (int i = 0; i < 7 && apres >> champ; ++i) {
        }  // state ... flags is the 7th after ')'
        const unsigned long drapeaux = std::stoul(champ);
        if (!(drapeaux & 0x00200000)) continue;  // PF_KTHREAD
        ++vus;
        EXPECT_EQ(cheminExecutableProc(pid), std::nullopt) << pid;
    }
    // Reports a skip rather than a pass when the loop had nothing to check.
    if (vus == 0) GTEST_SKIP() << "no kernel thread visible in this pid namespace";
}

}  // namespace
}  // namespace tarmilo::linux_
