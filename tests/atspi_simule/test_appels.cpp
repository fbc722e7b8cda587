// The calls the backend makes over the simulated bus: applications slow, silent, wrong or gone,
// the bus down, the overload cut-off of a busy application, the interfaces an element lacks left
// uncalled, and the reads announced made together.
#include "sur_bus_simule.h"

namespace tarmilo::linux_ {
namespace {

using Appels_ = SurBusSimule;

constexpr float DELAI = 0.05f;  // seconds: every call's timeout in these tests

ValeurOpt lire(const Element& e, const std::vector<std::string>& noms, AXError& code) {
    ValeurOpt v;
    code = plateforme().copierValeursMultiples(e, noms, v);
    return v;
}

// The element of the first child of `parent`, read live.
Element premierEnfant(const Element& parent) {
    ValeurOpt v;
    EXPECT_EQ(plateforme().copierValeur(parent, "AXChildren", v), kAXErrorSuccess);
    const Tableau* t = v ? v->tableau() : nullptr;
    return t && !t->empty() ? *t->front().si<Element>() : Element{};
}

// What an application element's read gives when the application, or the bus, misbehaves; and
// the pass that meets it.
TEST_F(Appels_, ApplicationQuiNeRepondPasCommeIlFaut) {
    struct Cas {
        const char* nom;
        std::function<void(BusSimule&, const std::string&)> panne;
        AXError lecture;
    };
    const Cas cas[] = {
        {"lente", [](BusSimule& b, const std::string& n) { b.ralentir(n, 4 * DELAI); }, kAXErrorCannotComplete},
        {"muette", [](BusSimule& b, const std::string& n) { b.taire(n); }, kAXErrorCannotComplete},
        {"partie", [](BusSimule& b, const std::string& n) { b.partir(n); }, kAXErrorInvalidUIElement},
        {"bus coupé", [](BusSimule& b, const std::string&) { b.couper(); }, kAXErrorAPIDisabled},
    };
    int32_t pid = PID;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        bus.couper(false);
        const std::string nom = ":1." + std::to_string(pid - PID + 200);
        const Appli a = lancer("gtk", nom, pid++);
        delai(DELAI);
        c.panne(bus, nom);
        AXError code = kAXErrorSuccess;
        lire(a.element, {"AXRole", "AXTitle"}, code);
        EXPECT_EQ(code, c.lecture);
        const Passe p = passe(a);
        EXPECT_TRUE(p.zones.empty());
        ASSERT_TRUE(p.erreur.has_value());
        EXPECT_NE(p.erreur->find(std::to_string(c.lecture)), std::string::npos) << *p.erreur;
    }
}

// Replies of another type than asked, or errors, are failures of their attributes: the element is
// not gone, the read answers, each value an error.
TEST_F(Appels_, ReponsesFaussesOuEnErreur) {
    for (bool fausses : {true, false}) {
        SCOPED_TRACE(fausses ? "fausses" : "en erreur");
        const std::string nom = fausses ? ":1.300" : ":1.301";
        const Appli a = lancer("gtk", nom, fausses ? PID : PID + 1);
        if (fausses)
            bus.fausser(nom);
        else
            bus.fairEchouer(nom);
        AXError code = kAXErrorFailure;
        const ValeurOpt v = lire(a.element, {"AXRole", "AXTitle", "AXChildren"}, code);
        ASSERT_EQ(code, kAXErrorSuccess);
        for (const Valeur& x : *v->tableau()) {
            const ErreurAX* e = x.si<ErreurAX>();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->code, kAXErrorFailure);
        }
    }
}

// A slow application's read does not come in time: the pass is incomplete (what lies below was
// not read), and is whole again once the application answers in time.
TEST_F(Appels_, ApplicationLentePasseLacunaire) {
    const Appli a = lancer("Chromium");
    const Objet groupe = bus.ajouter(a.fenetre, element(ATSPI_ROLE_PANEL, "g"));
    documentSous(groupe, "Page");
    delai(DELAI);
    ASSERT_EQ(titres(passe(a)), std::vector<std::string>{"Page"});
    bus.apresChaqueAppel([&](const CleAppel& c) {
        if (c.chemin == RACINE && c.methode == "GetChildren") bus.ralentir(a.racine.bus, 4 * DELAI);
    });
    bus.renommer(groupe, "g2");
    const Passe lente = passe(a);
    EXPECT_TRUE(lente.lacunaire);
    bus.apresChaqueAppel({});
    bus.retablir(a.racine.bus);
    const Passe suivante = passe(a);
    EXPECT_FALSE(suivante.lacunaire);
    EXPECT_EQ(titres(suivante), std::vector<std::string>{"Page"});
}

// An application that left most of a send unanswered is busy: the rest of the level is not sent
// to it, so that what it owes never piles up beyond one send.
TEST_F(Appels_, ApplicationDebordeeNOnEnvoiePasLeReste) {
    const Appli a = lancer("gtk");
    constexpr int ENFANTS = 400;  // 1200 calls of their level: two sends
    for (int i = 0; i < ENFANTS; ++i) bus.ajouter(a.fenetre, element(ATSPI_ROLE_PUSH_BUTTON, std::to_string(i)));
    delai(DELAI);
    bus.apresChaqueAppel([&](const CleAppel& c) {
        if (c.chemin == a.fenetre.chemin && c.methode == "GetChildren") bus.ralentir(a.racine.bus, 4 * DELAI);
    });
    const Passe p = passe(a);
    EXPECT_TRUE(p.lacunaire);
    const size_t demandes = bus.compte("GetRole", a.racine.bus) - 2;  // less the root's and the window's
    EXPECT_GT(demandes, 0u);
    EXPECT_LT(demandes, static_cast<size_t>(ENFANTS));
    EXPECT_LE(3 * demandes, 1000u);
}

// An interface an element does not offer is never called: its attributes answer unsupported once
// its interfaces are known. Those it offers answer.
TEST_F(Appels_, InterfaceAbsenteJamaisAppelee) {
    const Appli a = lancer("gtk");
    ElementDecrit sansComposant = element(ATSPI_ROLE_PUSH_BUTTON, "bouton");
    sansComposant.interfaces = {I_ACCESSIBLE};
    const Objet bouton = bus.ajouter(a.fenetre, sansComposant);
    ElementDecrit champ = element(ATSPI_ROLE_ENTRY, "champ");
    champ.interfaces = {I_ACCESSIBLE, I_COMPOSANT, I_TEXTE};
    champ.texte = "saisi";
    champ.etendue = {10, 20, 300, 40};
    bus.ajouter(a.fenetre, champ);
    const Element fenetre = premierEnfant(a.element);
    ValeurOpt enfants;
    ASSERT_EQ(plateforme().copierValeur(fenetre, "AXChildren", enfants), kAXErrorSuccess);
    ASSERT_EQ(enfants->tableau()->size(), 2u);
    const Element b = *enfants->tableau()->at(0).si<Element>();
    const Element t = *enfants->tableau()->at(1).si<Element>();
    for (int i = 0; i < 2; ++i) {
        AXError code = kAXErrorFailure;
        const ValeurOpt v = lire(b, {"AXTitle", "AXPosition", "AXValue"}, code);
        ASSERT_EQ(code, kAXErrorSuccess);
        EXPECT_EQ(*v->tableau()->at(0).si<std::string>(), "bouton");
        EXPECT_EQ(v->tableau()->at(1).si<ErreurAX>()->code, kAXErrorAttributeUnsupported);
        EXPECT_EQ(v->tableau()->at(2).si<ErreurAX>()->code, kAXErrorAttributeUnsupported);
    }
    EXPECT_EQ(bus.compte("GetExtents"), 0u);
    EXPECT_EQ(bus.compte("GetText"), 0u);
    EXPECT_EQ(bus.compte("GetInterfaces"), 1u);
    AXError code = kAXErrorFailure;
    const ValeurOpt v = lire(t, {"AXValue", "AXPosition", "AXSize"}, code);
    ASSERT_EQ(code, kAXErrorSuccess);
    EXPECT_EQ(*v->tableau()->at(0).si<std::string>(), "saisi");
    EXPECT_EQ(v->tableau()->at(1).si<Point>()->x, 10);
    EXPECT_EQ(v->tableau()->at(2).si<Taille>()->hauteur, 40);
    EXPECT_EQ(bus.comptePour(bouton), 2u + 1u);  // its properties and interfaces, then its properties
}

// The reads the core announces are made together, in one round trip for every element whose
// interfaces are known (a read of each taught them), and each is then served once without another
// call.
TEST_F(Appels_, LecturesAnnonceesEnUnAllerRetour) {
    const Appli a = lancer("Chromium");
    for (const char* t : {"Un", "Deux", "Trois"}) documentSous(a.fenetre, t);
    const Passe p = passe(a);
    ASSERT_EQ(titres(p), (std::vector<std::string>{"Un", "Deux", "Trois"}));
    std::vector<Element> zones;
    const std::vector<std::string> noms{"AXTitle", "AXURL"};
    for (const Zone& z : p.zones) {
        zones.push_back(z.element);
        AXError code = kAXErrorFailure;
        lire(z.element, noms, code);
        ASSERT_EQ(code, kAXErrorSuccess);
    }
    const uint64_t avant = linux_.allersRetours();
    plateforme().annoncerLectures(zones, noms);
    EXPECT_EQ(linux_.allersRetours() - avant, 1u);
    for (const Element& z : zones) {
        AXError code = kAXErrorFailure;
        const ValeurOpt v = lire(z, noms, code);
        ASSERT_EQ(code, kAXErrorSuccess);
        ASSERT_NE(v->tableau()->at(1).si<Url>(), nullptr);
        EXPECT_EQ(v->tableau()->at(1).si<Url>()->absolue,
                  "https://exemple.org/" + *v->tableau()->at(0).si<std::string>());
    }
    EXPECT_EQ(linux_.allersRetours() - avant, 1u);
}

}  // namespace
}  // namespace tarmilo::linux_
