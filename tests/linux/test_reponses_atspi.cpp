// Values read in place from AT-SPI replies: what each reader makes of well-formed values and of
// values of the wrong kind, which an application may send in any property or variant; and the
// facts the backend keeps of each element, forgotten whole and bounded.
#include <dbus/dbus.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/atspi_boites.h"
#include "platform/linux/atspi_connexion.h"
#include "platform/linux/atspi_contexte.h"
#include "platform/linux/atspi_fiches.h"

namespace tarmilo::linux_ {
namespace {

using Ecrire = std::function<void(DBusMessageIter*)>;

// A reply whose body `ecrire` writes.
Message reponse(const Ecrire& ecrire) {
    DBusMessage* m = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN);
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    ecrire(&it);
    Message message(m);
    dbus_message_unref(m);
    return message;
}

void basique(DBusMessageIter* it, int type, const void* valeur) { dbus_message_iter_append_basic(it, type, valeur); }

Ecrire chaine(const char* s, int type = DBUS_TYPE_STRING) {
    return [=](DBusMessageIter* it) { basique(it, type, &s); };
}

Ecrire entier(dbus_int32_t i) {
    return [=](DBusMessageIter* it) { basique(it, DBUS_TYPE_INT32, &i); };
}

Ecrire mot(dbus_uint32_t u) {
    return [=](DBusMessageIter* it) { basique(it, DBUS_TYPE_UINT32, &u); };
}

Ecrire conteneur(int type, const char* signature, std::vector<Ecrire> membres) {
    return [=](DBusMessageIter* it) {
        DBusMessageIter sous;
        dbus_message_iter_open_container(it, type, signature, &sous);
        for (const Ecrire& m : membres) m(&sous);
        dbus_message_iter_close_container(it, &sous);
    };
}

Ecrire structure(std::vector<Ecrire> membres) { return conteneur(DBUS_TYPE_STRUCT, nullptr, std::move(membres)); }
Ecrire variante(const char* signature, Ecrire valeur) { return conteneur(DBUS_TYPE_VARIANT, signature, {valeur}); }
Ecrire tableau(const char* signature, std::vector<Ecrire> membres) {
    return conteneur(DBUS_TYPE_ARRAY, signature, std::move(membres));
}
Ecrire ref(const char* bus, const char* chemin) {
    return structure({chaine(bus), chaine(chemin, DBUS_TYPE_OBJECT_PATH)});
}

// An a{sv} dictionary of one entry, `cle`, holding `valeur` of `signature`.
Ecrire dictionnaire(const char* cle, const char* signature, Ecrire valeur) {
    return tableau("{sv}", {conteneur(DBUS_TYPE_DICT_ENTRY, nullptr, {chaine(cle), variante(signature, valeur)})});
}

TEST(ReponsesAtspi, ProprietesSelonLeurGenre) {
    struct Cas {
        const char* nom;
        const char* signature;
        Ecrire valeur;
        std::string chaine;  // chaineDe
        int32_t nombre;      // nombreEnfants
        Ref ref;             // refDe
    };
    const Cas cas[] = {
        {"texte", "s", chaine("Titre « x »"), "Titre « x »", -1, {}},
        {"texte vide", "s", chaine(""), "", -1, {}},
        {"entier", "i", entier(3), "", 3, {}},
        {"entier non signé", "u", mot(3), "", -1, {}},
        {"référence", "(so)", ref(":1.2", "/a/b"), "", -1, {":1.2", "/a/b"}},
        {"chemin d'objet pour un texte", "o", chaine("/a", DBUS_TYPE_OBJECT_PATH), "", -1, {}},
        {"référence sans chemin d'objet", "(ss)", structure({chaine(":1.2"), chaine("/a/b")}), "", -1, {}},
        {"référence de trois membres",
         "(sos)",
         structure({chaine(":1.2"), chaine("/a/b", DBUS_TYPE_OBJECT_PATH), chaine("x")}),
         "",
         -1,
         {}},
        {"variante dans la variante", "v", variante("s", chaine("x")), "", -1, {}},
        {"tableau", "as", tableau("s", {chaine("x")}), "", -1, {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const Message m = reponse(dictionnaire("Cle", c.signature, c.valeur));
        const Arg v = m.enfant(0).entree("Cle");
        EXPECT_TRUE(v);
        EXPECT_EQ(chaineDe(v), c.chaine);
        EXPECT_EQ(nombreEnfants(v), c.nombre);
        EXPECT_EQ(refDe(v), c.ref);
        EXPECT_FALSE(m.enfant(0).entree("Autre"));
    }
}

TEST(ReponsesAtspi, ValeursAbsentes) {
    const Message vide = reponse([](DBusMessageIter*) {});
    EXPECT_FALSE(vide.enfant(0));
    const Message un = reponse(chaine("x"));
    EXPECT_STREQ(un.enfant(0).chaine(), "x");
    EXPECT_FALSE(un.enfant(1));
    EXPECT_FALSE(un.enfant(0).membre(0));
    EXPECT_FALSE(un.enfant(0).entree("x"));
    EXPECT_EQ(chaineDe(Arg{}), "");
    EXPECT_EQ(nombreEnfants(Arg{}), -1);
    EXPECT_TRUE(refsDe(Arg{}).empty());
    EXPECT_EQ(etendueDe(Arg{}).largeur, 0);
}

// Names and descriptions are cut to NOM_MAX bytes, never inside a character.
TEST(ReponsesAtspi, NomsCoupes) {
    const std::string a(NOM_MAX, 'a');
    const std::string enorme(10u << 20, 'n');
    const struct {
        std::string texte, attendu;
    } cas[] = {
        {"Page", "Page"},
        {a, a},
        {a + "b", a},
        {a.substr(1) + "é", a.substr(1)},         // é's two bytes straddle the cut
        {a.substr(2) + "€", a.substr(2)},         // so do €'s three
        {a.substr(1) + "z€", a.substr(1) + "z"},  // the cut falls before €
        {enorme, enorme.substr(0, NOM_MAX)},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte.size());
        EXPECT_EQ(nomDe(reponse(chaine(c.texte.c_str())).enfant(0)), c.attendu);
    }
    EXPECT_EQ(nomDe(reponse(entier(7)).enfant(0)), "");
    EXPECT_EQ(nomDe(Arg{}), "");
}

TEST(ReponsesAtspi, ListesDeReferences) {
    const Message m = reponse(
        tableau("(so)", {ref(":1.2", "/a"), ref(":1.2", "/org/a11y/atspi/null"), ref("", "/b"), ref(":1.3", "/c")}));
    EXPECT_EQ(refsDe(m.enfant(0)), (std::vector<Ref>{{":1.2", "/a"}, {":1.3", "/c"}}));
    EXPECT_TRUE(refsDe(reponse(tableau("(so)", {})).enfant(0)).empty());
    EXPECT_TRUE(refsDe(reponse(tableau("s", {chaine(":1.2")})).enfant(0)).empty());
    EXPECT_TRUE(refsDe(reponse(ref(":1.2", "/a")).enfant(0)).empty()) << "one reference is not a list";
}

TEST(ReponsesAtspi, EtatsEtendueEtInterfaces) {
    const Message etats = reponse(tableau("u", {mot(1u << ATSPI_STATE_FOCUSED), mot(1u), mot(0xFFFFFFFFu)}));
    const Etats e = etatsDe(etats.enfant(0));
    EXPECT_TRUE(e.a(ATSPI_STATE_FOCUSED));
    EXPECT_FALSE(e.a(ATSPI_STATE_ACTIVE));
    EXPECT_EQ(e.mots[1], 1u) << "a third word is ignored";
    EXPECT_EQ(etatsDe(reponse(tableau("s", {chaine("x")})).enfant(0)).mots[0], 0u);

    const Etendue x = etendueDe(reponse(structure({entier(-5), entier(7), entier(640), entier(480)})).enfant(0));
    EXPECT_EQ(std::vector<int32_t>({x.x, x.y, x.largeur, x.hauteur}), std::vector<int32_t>({-5, 7, 640, 480}));
    const Etendue courte = etendueDe(reponse(structure({entier(1), chaine("2")})).enfant(0));
    EXPECT_EQ(std::vector<int32_t>({courte.x, courte.y, courte.largeur}), std::vector<int32_t>({1, 0, 0}));

    // Extents against an X window, whatever 32-bit integers the application sends.
    const struct {
        Etendue etendue;
        FenetreX fenetre;
        int64_t ecart;
    } ecarts[] = {
        {{10, 20, 640, 480}, {0, 10, 20, 640, 480}, 0},
        {{-5, 7, 600, 400}, {0, 5, 0, 640, 480}, 10 + 7 + 40 + 80},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
         {0, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
         4 * int64_t{UINT32_MAX}},
    };
    for (const auto& c : ecarts) EXPECT_EQ(ecartEtendue(c.etendue, c.fenetre), c.ecart);

    const Message interfaces = reponse(tableau(
        "s", {chaine("org.a11y.atspi.Accessible"), chaine("org.a11y.atspi.Document"), chaine("org.a11y.atspi.Text")}));
    EXPECT_EQ(masqueInterfaces(interfaces.enfant(0)), unsigned{B_DOCUMENT | B_TEXTE});
    EXPECT_EQ(masqueInterfaces(reponse(tableau("i", {entier(1)})).enfant(0)), 0u);
}

// Each need answered by one call has its place in a read; any other need (the application's,
// several at once, none, an unknown bit) has none: it reads as a failed reply and keeps nothing.
TEST(ReponsesAtspi, PlacesDUneLecture) {
    Lecture l;
    for (unsigned besoin : {unsigned{B_ETATS}, unsigned{B_APPLICATION}, B_ROLE | B_ETATS, 0u, 1u << 31})
        l.poser(besoin, {kAXErrorSuccess, {}});
    EXPECT_EQ(l.de(B_ETATS).code, kAXErrorSuccess);
    for (unsigned besoin :
         {unsigned{B_ROLE}, unsigned{B_INTERFACES}, unsigned{B_APPLICATION}, B_ROLE | B_ETATS, 0u, 1u << 10, 1u << 31})
        EXPECT_EQ(l.de(besoin).code, kAXErrorFailure) << besoin;
    std::vector<AXError> codes(NB_BESOINS, kAXErrorFailure);
    codes[1] = kAXErrorSuccess;
    EXPECT_EQ(l.codes(), codes);
}

// Where a bridge has no GetAll, the replies of one Get per property (Name, Description, Parent,
// ChildCount) read as GetAll's: each that answered with its property's type, none of another
// type; the code that fails a whole read when one has it; the first code when none answered.
TEST(ReponsesAtspi, ProprietesUneParUneLuesCommeGetAll) {
    const Reponse reussies[] = {{kAXErrorSuccess, reponse(variante("s", chaine("Page")))},
                                {kAXErrorAttributeUnsupported, {}},
                                {kAXErrorSuccess, reponse(variante("(so)", ref(":1.4", "/o/2")))},
                                {kAXErrorSuccess, reponse(variante("i", entier(3)))}};
    const Reponse r = reunirProprietes(reussies);
    ASSERT_EQ(r.code, kAXErrorSuccess);
    const Arg dict = r.corps.enfant(0);
    EXPECT_STREQ(dict.entree("Name").chaine(), "Page");
    EXPECT_FALSE(dict.entree("Description"));
    EXPECT_EQ(refDe(dict.entree("Parent")), (Ref{":1.4", "/o/2"}));
    EXPECT_EQ(nombreEnfants(dict.entree("ChildCount")), 3);

    const Reponse fausses[] = {{kAXErrorSuccess, reponse(variante("i", entier(7)))},
                               {kAXErrorSuccess, reponse(variante("as", tableau("s", {})))},
                               {kAXErrorSuccess, reponse(variante("s", chaine("/o/1")))},
                               {kAXErrorSuccess, reponse(variante("s", chaine("3")))}};
    const Reponse f = reunirProprietes(fausses);
    ASSERT_EQ(f.code, kAXErrorSuccess);
    for (const char* nom : {"Name", "Description", "Parent", "ChildCount"}) EXPECT_FALSE(f.corps.enfant(0).entree(nom));

    const Reponse perdue[] = {{kAXErrorSuccess, reponse(variante("s", chaine("Page")))},
                              {kAXErrorInvalidUIElement, {}},
                              {kAXErrorCannotComplete, {}},
                              {kAXErrorSuccess, reponse(variante("i", entier(3)))}};
    EXPECT_EQ(reunirProprietes(perdue).code, kAXErrorInvalidUIElement);
    const Reponse aucune[] = {{kAXErrorIllegalArgument, {}},
                              {kAXErrorAttributeUnsupported, {}},
                              {kAXErrorAttributeUnsupported, {}},
                              {kAXErrorAttributeUnsupported, {}}};
    EXPECT_EQ(reunirProprietes(aucune).code, kAXErrorIllegalArgument);
}

// An element read with its states is there unless it ended, or it is a document not shown (a
// background tab Firefox keeps); an element that is no document may be hidden and still there.
TEST(ReponsesAtspi, PresentSelonSesEtats) {
    auto etats = [](std::initializer_list<AtspiStateType> lesquels) {
        dbus_uint32_t mots[2] = {0, 0};
        for (AtspiStateType s : lesquels) mots[s / 32] |= 1u << (s % 32);
        return Reponse{kAXErrorSuccess, reponse(tableau("u", {mot(mots[0]), mot(mots[1])}))};
    };
    const Reponse document{kAXErrorSuccess, reponse(tableau("{ss}", {}))};
    const Reponse pasDeDocument{kAXErrorAttributeUnsupported, {}};
    struct Cas {
        Reponse etats, document;
        bool present;
    };
    const Cas cas[] = {
        {etats({ATSPI_STATE_SHOWING, ATSPI_STATE_VISIBLE}), document, true},
        {etats({ATSPI_STATE_VISIBLE}), document, false},
        {etats({ATSPI_STATE_VISIBLE}), pasDeDocument, true},
        {etats({ATSPI_STATE_SHOWING, ATSPI_STATE_DEFUNCT}), pasDeDocument, false},
        {{kAXErrorFailure, {}}, document, true},  // states not read: nothing says it is gone
    };
    for (const Cas& c : cas) {
        Lecture l;
        l.poser(B_ETATS, c.etats);
        l.poser(B_DOCUMENT, c.document);
        EXPECT_EQ(present(l), c.present) << &c - cas;
    }
}

// GetAll only of the bridges known to answer it, as their applications name their toolkit.
TEST(ReponsesAtspi, BoitesAOutilsAvecGetAll) {
    for (const char* avec : {"gtk", "GTK", "Gecko", "Chromium", "WebKitGTK", "at-spi-registry"})
        EXPECT_TRUE(avecGetAll(avec)) << avec;
    for (const char* sans : {"Qt", "", "gtk ", "Tk", "GTK4"}) EXPECT_FALSE(avecGetAll(sans)) << sans;
    EXPECT_TRUE(avecPrises("gtk"));
    for (const char* sans : {"GTK", "Gecko", "Chromium", "Qt"}) EXPECT_FALSE(avecPrises(sans)) << sans;
    // Where a background tab is hidden on the element holding its document (Qt's documents never
    // are), and where a stack of pages takes a new tab untold.
    for (const char* avec : {"Gecko", "Qt"}) EXPECT_TRUE(montreParSonPorteur(avec)) << avec;
    for (const char* sans : {"gtk", "Chromium", "WebKitGTK", "qt", ""}) EXPECT_FALSE(montreParSonPorteur(sans)) << sans;
    EXPECT_TRUE(empileSansLeDire("Qt"));
    for (const char* sans : {"gtk", "Gecko", "Chromium", "qt"}) EXPECT_FALSE(empileSansLeDire(sans)) << sans;
}

// --- The facts kept of each element -------------------------------------------------------------

struct RefletDeTest final : Fiches::Reflet {};

Ref element(int i) { return {":1.7", "/e/" + std::to_string(i)}; }

// An element is forgotten whole: its interfaces and its end go with the mirror's node, and the
// interfaces known are counted once per element.
TEST(Fiches, UnElementOublieLEstEnEntier) {
    Fiches f;
    f.noterInterfaces(element(1), B_ETENDUE);
    f.noterInterfaces(element(1), B_ETENDUE | B_TEXTE);
    f.noterInterfaces(element(2), OFFRE_COLLECTION);
    EXPECT_EQ(f.nombreInterfaces(), 2u);
    EXPECT_EQ(f.interfaces(element(1)), std::make_optional(B_ETENDUE | B_TEXTE));
    Fiches::Fiche& une = f.fiche(element(1));
    une.defunt = true;
    EXPECT_FALSE(f.defunt(element(1))) << "an end is told only of an element the mirror holds";
    une.reflet = std::make_unique<RefletDeTest>();
    EXPECT_TRUE(f.defunt(element(1)));
    EXPECT_EQ(f.nombreReflets(), 1u);
    f.oublier(element(1));
    EXPECT_FALSE(f.interfaces(element(1)));
    EXPECT_FALSE(f.defunt(element(1)));
    EXPECT_EQ(f.nombreInterfaces(), 1u);
    EXPECT_EQ(f.nombreReflets(), 0u);
    f.oublier(element(1));  // already forgotten
    EXPECT_EQ(f.nombreInterfaces(), 1u);
    f.oublierSi([](const Fiches::Fiche& e) { return e.interfaces() == std::make_optional(OFFRE_COLLECTION); });
    EXPECT_EQ(f.nombreInterfaces(), 0u);
    f.noterInterfaces(element(3), 0);
    f.oublierTout();
    EXPECT_EQ(f.nombreInterfaces(), 0u);
    EXPECT_TRUE(f.toutes().empty());
}

// The elements read outside the mirror are forgotten together once their interfaces outnumber
// the mirror's elements by HORS_MIROIR_MAX, and only they: the mirror's keep theirs.
TEST(Fiches, LesElementsHorsDuMiroirSontBornes) {
    constexpr int dansLeMiroir = 3;
    Fiches f;
    for (int i = 0; i < dansLeMiroir; ++i) {
        f.noterInterfaces(element(i), B_ETENDUE);
        f.fiche(element(i)).reflet = std::make_unique<RefletDeTest>();
    }
    f.fiche(element(dansLeMiroir)).reflet = std::make_unique<RefletDeTest>();  // interfaces not asked
    int hors = 0;
    for (; hors < static_cast<int>(Fiches::HORS_MIROIR_MAX) + 1; ++hors)
        f.noterInterfaces(element(100 + hors), B_TEXTE);
    f.borner();
    EXPECT_EQ(f.nombreInterfaces(), dansLeMiroir + Fiches::HORS_MIROIR_MAX + 1) << "at the bound, all are kept";
    f.noterInterfaces(element(100 + hors), B_TEXTE);
    f.borner();
    EXPECT_EQ(f.nombreInterfaces(), static_cast<size_t>(dansLeMiroir));
    EXPECT_EQ(f.nombreReflets(), static_cast<size_t>(dansLeMiroir + 1));
    EXPECT_FALSE(f.interfaces(element(100)));
    EXPECT_EQ(f.interfaces(element(0)), std::make_optional(static_cast<unsigned>(B_ETENDUE)));
}

// --- Errors --------------------------------------------------------------------------------------

// The code each D-Bus error of a call stands for. An element gone must read as gone, whatever
// words its bridge answers with: the zone reading then runs a new pass instead of reporting a
// document that no longer exists with an empty title.
TEST(ErreursAtspi, CodeDeChaqueErreurDuBus) {
    struct Cas {
        const char* nom;
        const char* message;
        AXError attendu;
    };
    const Cas cas[] = {
        {DBUS_ERROR_UNKNOWN_OBJECT, "object /org/a11y/atspi/accessible/241 does not exist", kAXErrorInvalidUIElement},
        {DBUS_ERROR_SERVICE_UNKNOWN, "The name :1.9 was not provided", kAXErrorInvalidUIElement},
        {DBUS_ERROR_NO_REPLY, "Did not receive a reply", kAXErrorCannotComplete},
        {DBUS_ERROR_UNKNOWN_METHOD, "Object does not exist at path “/org/a11y/atspi/accessible/b7ea”",
         kAXErrorInvalidUIElement},
        {DBUS_ERROR_UNKNOWN_METHOD, "No such interface “org.freedesktop.DBus.Properties” on object at path /x",
         kAXErrorInvalidUIElement},
        {DBUS_ERROR_UNKNOWN_METHOD, "No such interface “org.a11y.atspi.Accessible” on object at path /x",
         kAXErrorInvalidUIElement},
        // An interface the element may lack, or a method it does not have: unsupported.
        {DBUS_ERROR_UNKNOWN_METHOD, "No such interface “org.a11y.atspi.Document” on object at path /x",
         kAXErrorAttributeUnsupported},
        {DBUS_ERROR_UNKNOWN_METHOD, "Unknown method GetExtents", kAXErrorAttributeUnsupported},
        {DBUS_ERROR_UNKNOWN_METHOD, "", kAXErrorAttributeUnsupported},
        {DBUS_ERROR_UNKNOWN_INTERFACE, "org.freedesktop.DBus.Properties", kAXErrorAttributeUnsupported},
        {DBUS_ERROR_INVALID_ARGS, "", kAXErrorIllegalArgument},
        {"org.example.Autre", "", kAXErrorFailure},
    };
    for (const Cas& c : cas) {
        GError* e = g_dbus_error_new_for_dbus_error(c.nom, c.message);
        EXPECT_EQ(codeDeErreur(e), c.attendu) << c.nom << " " << c.message;
        g_error_free(e);
    }
}

// --- Calls given up on -----------------------------------------------------------------------

// What a message tells as an event: a followed signal by its member and detail; a defunct state
// cleared is a change, not an end; a method call or a reply bearing a signal's interface and
// member is no event.
TEST(EvenementsAtspi, SorteDeChaqueMessage) {
    struct Cas {
        const char* nom;
        int type;
        const char* interface;
        const char* membre;
        const char* detail;
        int32_t valeur;
        std::optional<Sorte> attendue;
    };
    const char* objet = "org.a11y.atspi.Event.Object";
    const Cas cas[] = {
        {"children changed", DBUS_MESSAGE_TYPE_SIGNAL, objet, "ChildrenChanged", "add", 0, Sorte::enfants},
        {"a new name", DBUS_MESSAGE_TYPE_SIGNAL, objet, "PropertyChange", "accessible-name", 0, Sorte::nom},
        {"defunct set", DBUS_MESSAGE_TYPE_SIGNAL, objet, "StateChanged", "defunct", 1, Sorte::fin},
        {"defunct cleared", DBUS_MESSAGE_TYPE_SIGNAL, objet, "StateChanged", "defunct", 0, Sorte::etat},
        {"a state not followed", DBUS_MESSAGE_TYPE_SIGNAL, objet, "StateChanged", "focused", 1, std::nullopt},
        {"a method call", DBUS_MESSAGE_TYPE_METHOD_CALL, objet, "ChildrenChanged", "add", 0, std::nullopt},
    };
    for (const Cas& c : cas) {
        DBusMessage* m = dbus_message_new(c.type);
        ASSERT_NE(m, nullptr);
        dbus_message_set_path(m, "/org/a11y/atspi/accessible/1");
        dbus_message_set_interface(m, c.interface);
        dbus_message_set_member(m, c.membre);
        dbus_message_append_args(m, DBUS_TYPE_STRING, &c.detail, DBUS_TYPE_INT32, &c.valeur, DBUS_TYPE_INVALID);
        EXPECT_EQ(sorteDe(m), c.attendue) << c.nom;
        dbus_message_unref(m);
    }
}

// An application that answers late the calls given up on has caught up with the last one it
// owed, whatever the order of its answers; another application's calls count apart; an answer
// to a call not given up on, or twice to one, tells nothing.
TEST(Abandonnees, LaDerniereReponseDueDitQueLApplicationARattrape) {
    Abandonnees a;
    a.noter(10, ":1.5", "/a");
    a.noter(11, ":1.5", "/b");
    a.noter(12, ":1.7", "/c");
    EXPECT_FALSE(a.repondue(9));
    EXPECT_EQ(a.repondue(11), std::make_optional(std::make_pair(std::string("/b"), false)));
    EXPECT_EQ(a.repondue(12), std::make_optional(std::make_pair(std::string("/c"), true)));
    EXPECT_EQ(a.repondue(10), std::make_optional(std::make_pair(std::string("/a"), true)));
    EXPECT_FALSE(a.repondue(10));
}

// An application that never answers leaves at most ABANDONNEES_MAX calls, the oldest forgotten:
// the answers to the newest still tell when it caught up.
TEST(Abandonnees, UneApplicationQuiNeRepondJamaisNeLaissePasPlusQueLaBorne) {
    Abandonnees a;
    const dbus_uint32_t n = Abandonnees::ABANDONNEES_MAX + 10;
    for (dbus_uint32_t serie = 1; serie <= n; ++serie) a.noter(serie, ":1.9", "/x");
    EXPECT_FALSE(a.repondue(1)) << "forgotten";
    for (dbus_uint32_t serie = n; serie > 11; --serie) EXPECT_FALSE(a.repondue(serie)->second) << serie;
    EXPECT_TRUE(a.repondue(11)->second);
}

}  // namespace
}  // namespace tarmilo::linux_
