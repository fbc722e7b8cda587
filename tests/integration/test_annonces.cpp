// The timer over the simulated desktop: what the application announces brings the next tick
// forward, and nothing else changes.
#include <algorithm>
#include <cmath>

#include "bureau_test.h"
#include "frame/boucle.h"
#include "frame/tick.h"

namespace tarmilo {
namespace {

constexpr int32_t PID = 100, AUTRE = 200;

class Annonces : public BureauTest {
protected:
    // The watched application: a window holding a web area; and another one, not watched.
    void SetUp() override {
        BureauTest::SetUp();
        installerDestinationLignes([this](std::string_view s) {
            lignes.push_back(Json::parse(s));
            moments.push_back(bureau.monotone());
        });
        reglages.intervalleMs = 500;
        app = lancer(PID);
        fenetre = bureau.enfant(app, "AXWindow", "Principale");
        web = bureau.enfant(fenetre, "AXWebArea", "Accueil");
        bureau.fixer(web, "AXURL", Url{"https://exemple.fr/a"});
        autre = bureau.application(AUTRE);
        autreWeb = bureau.enfant(bureau.enfant(autre, "AXWindow", "Ailleurs"), "AXWebArea", "Ailleurs");
    }

    // Runs the timer as the binary does for `duree` seconds of the desktop's clock.
    void tourner(double duree) {
        Cadence cadence;
        cadence.periode = static_cast<double>(reglages.intervalleMs) / 1000.0;
        cadence.annonces = reglages.annonces;
        executerMinuterie(
            cadence,
            [this](Annonce a) {
                ticks.push_back(bureau.monotone());
                tickAnnonce(a);
            },
            bureau.monotone() + duree);
    }
    // Start-up and a first run of the timer whose lines are read; `debut` is then the moment
    // the next run starts, with a tick at once and the deadlines every 0.5 s after it.
    void demarrer() {
        preparerSurveillance();
        tourner(0.4);
        nouvelles();
        ticks.clear();
        debut = bureau.monotone();
    }
    // The moment the first zones line since the last call was written, with its titles.
    std::pair<double, std::vector<std::string>> premiereLigneZones() {
        for (size_t i = lues; i < lignes.size(); ++i) {
            if (lignes[i]["type"] != "zones") continue;
            std::vector<std::string> titres;
            for (const Json& z : lignes[i]["zones"]) titres.push_back(z["titre"]);
            lues = lignes.size();
            return {moments[i], titres};
        }
        lues = lignes.size();
        return {-1, {}};
    }
    size_t ticksEntre(double de, double a) const {
        return static_cast<size_t>(
            std::count_if(ticks.begin(), ticks.end(), [&](double t) { return t >= de && t < a; }));
    }
    void titrer(const std::string& titre) { bureau.fixer(web, "AXTitle", titre); }

    Element app, fenetre, web, autre, autreWeb;
    std::vector<double> moments;  // of each line, on the monotonic clock
    std::vector<double> ticks;    // when each tick started
    double debut = 0;
};

class AnnoncesOuNon : public Annonces, public ::testing::WithParamInterface<bool> {};

// A new title announced just after a tick is reported once the application has been quiet for a
// moment, long before the next deadline; without announcements it waits for the deadline.
TEST_P(AnnoncesOuNon, UnTitreAnnonceEstSignaleAvantLEcheance) {
    reglages.annonces = GetParam();
    demarrer();
    const double annonce = debut + 0.01;
    bureau.annoncer(web, "AXTitleChanged", 0.01, [this] { titrer("Nouveau"); });
    tourner(0.6);
    auto [quand, titres] = premiereLigneZones();
    EXPECT_EQ(titres, std::vector<std::string>{"Nouveau"});
    EXPECT_NEAR(quand - annonce, GetParam() ? Cadence{}.silence : 0.49, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(, AnnoncesOuNon, ::testing::Bool());

// Hundreds of announcements within the quiet time give one tick, and a storm of them brings at
// most one tick forward per recharge of the reserve, after the reserve itself: the application
// is not asked more for being talkative.
TEST_F(Annonces, UneRafaleDonneUnTickEtUneTempeteUnRythmeBorne) {
    demarrer();
    const double rafale = debut + 0.1;
    for (int i = 0; i < 300; ++i) bureau.annoncer(web, "AXTitleChanged", rafale + i * 0.00002 - bureau.monotone());
    tourner(0.35);
    EXPECT_EQ(ticksEntre(rafale, debut + 0.5), 1u);

    const double tempete = bureau.monotone(), duree = 3.0;
    for (int i = 0; i < 3000; ++i) bureau.annoncer(web, "AXValueChanged", i * 0.001);
    ticks.clear();
    tourner(duree);
    const Cadence c;
    const size_t periodiques = static_cast<size_t>(duree / c.periode) + 1;
    EXPECT_LE(ticksEntre(tempete, tempete + duree), periodiques + static_cast<size_t>(c.rafale + duree / c.recharge));
    EXPECT_GT(ticksEntre(tempete, tempete + duree), periodiques) << "the storm brought ticks forward";
}

// A flood of announcements that never lets the wait come back empty: one every millisecond,
// and a platform that reads what came before it looks at the clock, even past the deadline,
// taking `lecture` seconds for it. The timer still keeps its deadlines: every period has its
// tick, announcements on or off, whatever the platform's wait gives.
TEST_F(Annonces, UnFlotDAnnoncesNAffamePasLeMinuteur) {
    struct Cas {
        bool annonces;
        double lecture;  // seconds each wait takes to read what came
    };
    const Cas cas[] = {{true, 0.002}, {true, 0.0005}, {false, 0.002}};
    for (const Cas& k : cas) {
        reglages.annonces = k.annonces;
        demarrer();
        bureau.fixerLectureDesAnnonces(k.lecture);
        const double duree = 5.0;
        for (int i = 0; i < 5000; ++i) bureau.annoncer(web, "AXValueChanged", i * 0.001);
        ticks.clear();
        tourner(duree);
        bureau.fixerLectureDesAnnonces(0);
        const double periode = Cadence{}.periode;
        for (double t = debut; t + periode <= debut + duree; t += periode)
            EXPECT_GE(ticksEntre(t, t + periode + 0.01), 1u)
                << "no tick in [" << t - debut << ", " << t - debut + periode << "[ with announcements "
                << (k.annonces ? "on" : "off") << " and a read of " << k.lecture << " s";
        tourner(1.0);  // the flood's leftovers are spent before the next case
    }
}

// Without announcements, the ticks and the requests are the timer's alone, announcements on or
// off; an announcement of another application is not even heard. Two runs of 10 s in a row
// (a whole number of slow-check and pass periods) compare them.
TEST_F(Annonces, SansAnnonceLesTicksDuMinuteurSeuls) {
    struct Mesure {
        std::vector<double> ticks;
        uint64_t requetes;
    };
    demarrer();
    tourner(10.0);  // the same state at the start of both runs
    std::vector<Mesure> mesures;
    for (bool annonces : {false, true}) {
        reglages.annonces = annonces;
        const double t0 = bureau.monotone();
        bureau.annoncer(autreWeb, "AXTitleChanged", 1.2, [this] { bureau.fixer(autreWeb, "AXTitle", "Autre"); });
        bureau.annoncer(autre, "AXCreated", 2.3);
        bureau.remettreCompteurs();
        ticks.clear();
        tourner(10.0);
        std::vector<double> relatifs;
        for (double t : ticks) relatifs.push_back(std::round((t - t0) * 1e6) / 1e6);  // to the microsecond
        mesures.push_back({relatifs, bureau.requetes()});
    }
    EXPECT_EQ(mesures[0].ticks.size(), 20u);  // at once, then every 0.5 s
    EXPECT_EQ(mesures[1].ticks, mesures[0].ticks);
    EXPECT_EQ(mesures[1].requetes, mesures[0].requetes);
    EXPECT_GT(mesures[0].requetes, 0u);
}

// A page announced loaded is found by a pass in the tick it brings forward, not at the next
// periodic pass 5 s later; a new title alone runs no pass.
TEST_F(Annonces, UnArbreAnnonceDemandeUnePasse) {
    demarrer();
    Element nouvelle;
    bureau.annoncer(web, "AXTitleChanged", 0.1, [this] { titrer("Renommée"); });
    bureau.annoncer(fenetre, "AXLoadComplete", 1.2, [&] {
        nouvelle = bureau.enfant(fenetre, "AXWebArea", "Seconde");
        bureau.fixer(nouvelle, "AXURL", Url{"https://exemple.fr/b"});
    });
    const double passeAvant = etat.dateDernierePasse;
    tourner(1.0);
    EXPECT_EQ(premiereLigneZones().second, std::vector<std::string>{"Renommée"});
    EXPECT_EQ(etat.dateDernierePasse, passeAvant) << "a title alone asks for no pass";
    tourner(0.5);
    auto [quand, titres] = premiereLigneZones();
    EXPECT_EQ(titres, (std::vector<std::string>{"Renommée", "Seconde"}));
    EXPECT_NEAR(quand - (debut + 1.2), Cadence{}.silence, 1e-9);
}

// A storm of tree changes asks for a pass from the reserve of passes only; the tick that finds
// it empty reads the zones at once, and the pass comes when the reserve allows it: the page
// that ends the storm is found then.
TEST_F(Annonces, UneTempeteDArbresDonneDesPassesBornees) {
    demarrer();
    const Cadence c;
    const double duree = 3.0;
    for (int i = 0; i < 300; ++i) bureau.annoncer(fenetre, "AXCreated", i * 0.01);
    bureau.annoncer(fenetre, "AXLoadComplete", duree, [this] {
        bureau.fixer(bureau.enfant(fenetre, "AXWebArea", "Dernière"), "AXURL", Url{"https://exemple.fr/z"});
    });
    std::vector<Annonce> annonces;
    executerMinuterie(
        c,
        [&](Annonce a) {
            annonces.push_back(a);
            tickAnnonce(a);
        },
        bureau.monotone() + duree + 2 * c.rechargePasses);
    const auto passes = std::count(annonces.begin(), annonces.end(), Annonce::arbre);
    EXPECT_LE(static_cast<double>(passes), c.rafalePasses + (duree + 2 * c.rechargePasses) / c.rechargePasses);
    EXPECT_GT(std::count(annonces.begin(), annonces.end(), Annonce::changement), 0) << "ticks without a pass";
    auto [quand, titres] = premiereLigneZones();
    EXPECT_EQ(titres, (std::vector<std::string>{"Accueil", "Dernière"}));
    EXPECT_LE(quand - (debut + duree), c.rechargePasses + c.rassemblement);
}

// A navigation as Firefox announces it: the old document going and the tab's new children spend
// the reserve of passes, then the new document is announced loaded alone. That last
// announcement gets its pass once the burst is over, the reserve owing it; bursts that keep
// coming still get one pass per recharge.
TEST_F(Annonces, LaDerniereAnnonceDUneRafaleASaPasse) {
    demarrer();
    const Cadence c;
    for (int i = 0; i < 3; ++i) bureau.annoncer(fenetre, "AXCreated", 0.05 * i);
    const double chargee = 0.35;
    bureau.annoncer(fenetre, "AXLoadComplete", chargee, [this] {
        bureau.fixer(bureau.enfant(fenetre, "AXWebArea", "Nouvelle"), "AXURL", Url{"https://exemple.fr/n"});
    });
    tourner(1.0);
    auto [quand, titres] = premiereLigneZones();
    EXPECT_EQ(titres, (std::vector<std::string>{"Accueil", "Nouvelle"}));
    EXPECT_NEAR(quand - (debut + chargee), c.silence + c.finRafale, 1e-6);

    const double duree = 6.0, ecart = 2 * c.finRafale;
    for (int i = 0; i * ecart < duree; ++i) bureau.annoncer(fenetre, "AXCreated", i * ecart);
    std::vector<Annonce> annonces;
    executerMinuterie(
        c,
        [&](Annonce a) {
            annonces.push_back(a);
            tickAnnonce(a);
        },
        bureau.monotone() + duree);
    const auto passes = std::count(annonces.begin(), annonces.end(), Annonce::arbre);
    EXPECT_LE(static_cast<double>(passes), c.rafalePasses + 1 + duree / c.rechargePasses);
}

// A pass that an element did not answer in time is made again as soon as the element's late
// answer comes, and finds the page below it, rather than a second later; a late answer while no
// pass is to be made again runs none.
TEST_F(Annonces, UneReponseTardiveRefaitLaPasseQuiLaManquee) {
    if (&plateforme() != &bureau) GTEST_SKIP() << "a request the Mac gave up on is never answered later";
    demarrer();
    const Cadence c;
    const Element lent = bureau.enfant(fenetre, "AXGroup");
    bureau.fixer(bureau.enfant(lent, "AXWebArea", "Nouvelle"), "AXURL", Url{"https://exemple.fr/n"});
    bureau.echecRequete(lent, kAXErrorCannotComplete);
    bureau.annoncer(fenetre, "AXLoadComplete", 0.1);
    const double repond = 0.45;
    bureau.annoncer(lent, BureauSimule::REPONSE_TARDIVE, repond, [&] { bureau.echecRequete(lent, kAXErrorSuccess); });
    tourner(1.0);
    auto [quand, titres] = premiereLigneZones();
    EXPECT_EQ(titres, (std::vector<std::string>{"Accueil", "Nouvelle"}));
    EXPECT_NEAR(quand - (debut + repond), c.silence, 1e-6);

    const double passeAvant = etat.dateDernierePasse;
    bureau.annoncer(lent, BureauSimule::REPONSE_TARDIVE, 0.1);
    tourner(1.0);
    EXPECT_EQ(etat.dateDernierePasse, passeAvant) << "no pass was to be made again";
}

// The platform listens to the followed application, its known zones and, once the target is
// gone, to nothing.
TEST_F(Annonces, LEcouteSuitLaCibleEtSesZones) {
    demarrer();
    ASSERT_TRUE(memeElement(bureau.ecoute().application, app));
    ASSERT_EQ(bureau.ecoute().elements.size(), 1u);
    EXPECT_TRUE(memeElement(bureau.ecoute().elements[0], web));
    EXPECT_FALSE(bureau.ecoute().fenetres);
    const int appels = bureau.ecoutes();
    tourner(1.0);
    EXPECT_EQ(bureau.ecoutes(), appels) << "asked again only when it changes";
    bureau.terminer(PID);
    tourner(0.6);
    EXPECT_FALSE(bureau.ecoute().application);
    EXPECT_TRUE(bureau.ecoute().elements.empty());
}

// What one tick asked: the requests it made, whether it ran a pass, whether it read the zones
// whole.
struct TickCompte {
    double quand;
    uint64_t requetes;
    bool passe, entiere;
};

class AnnoncesAuRepos : public Annonces {
protected:
    // Runs the timer for `duree` seconds, counting what each tick asks.
    std::vector<TickCompte> tournerEnComptant(double duree) {
        std::vector<TickCompte> comptes;
        Cadence cadence;
        cadence.annonces = reglages.annonces;
        executerMinuterie(
            cadence,
            [&](Annonce a) {
                const double quand = bureau.monotone();
                const uint64_t requetes = bureau.requetes();
                const Date passe = etat.dateDernierePasse, entiere = etat.derniereLectureEntiere;
                tickAnnonce(a);
                comptes.push_back({quand, bureau.requetes() - requetes, etat.dateDernierePasse != passe,
                                   etat.derniereLectureEntiere != entiere});
            },
            bureau.monotone() + duree);
        return comptes;
    }
    // 23 more web areas in the window, 24 zones in all.
    void vingtQuatreZones() {
        for (int i = 1; i < 24; ++i)
            bureau.fixer(bureau.enfant(fenetre, "AXWebArea", "Page " + std::to_string(i)), "AXURL",
                         Url{"https://exemple.fr/" + std::to_string(i)});
    }
    static size_t combien(const std::vector<TickCompte>& c, bool (*quoi)(const TickCompte&)) {
        return static_cast<size_t>(std::count_if(c.begin(), c.end(), quoi));
    }
};

// At rest, an application that announces every change of its 24 zones is asked nothing between
// the slow checks: its zones are read whole once per PERIODE_LENTE (a pass that finds the same
// zones adds no read), and the other ticks ask nothing. Without announcements every tick reads every zone. A title it
// then announces is reported before the next deadline.
TEST_F(AnnoncesAuRepos, VingtQuatreZonesAnnonceesNeSontLuesQuAuxControlesLents) {
    if (&plateforme() != &bureau) GTEST_SKIP() << "the macOS backend takes no change of a zone as announced";
    vingtQuatreZones();
    bureau.fixerAnnoncees(PID, ATTRS_ZONE);
    for (bool annonces : {true, false}) {
        SCOPED_TRACE(annonces ? "announcements" : "no announcements");
        reglages.annonces = annonces;
        demarrer();
        tourner(2.0);
        const std::vector<TickCompte> c = tournerEnComptant(10.0);
        ASSERT_GE(c.size(), 20u);
        const size_t calmes = combien(c, [](const TickCompte& t) { return !t.passe && !t.entiere; });
        const size_t muets = combien(c, [](const TickCompte& t) { return !t.passe && !t.entiere && t.requetes == 0; });
        if (annonces) {
            EXPECT_EQ(muets, calmes) << "a quiet tick asked something";
            EXPECT_GE(calmes, c.size() - 2 - 6) << "whole reads beyond the passes and the slow checks";
        } else {
            EXPECT_EQ(calmes, 0u);
            EXPECT_EQ(combien(c, [](const TickCompte& t) { return t.requetes >= 24; }), c.size());
        }
    }
    reglages.annonces = true;
    demarrer();
    const double annonce = bureau.monotone() + 0.1;
    bureau.annoncer(web, "AXTitleChanged", 0.1, [this] { titrer("Annoncé"); });
    tourner(0.6);
    auto [quand, titres] = premiereLigneZones();
    ASSERT_EQ(titres.size(), 24u);
    EXPECT_EQ(titres[0], "Annoncé");
    EXPECT_NEAR(quand - annonce, Cadence{}.silence, 1e-9);
}

// A zone whose window is renamed untold keeps its place: the next pass finds it under its new
// path, and the next line carries that path, though the tick read only what its application does
// not announce (here the title, changed untold right after the pass).
TEST_F(AnnoncesAuRepos, LeCheminQueTrouveUnePasseVaAvecLaLigneSuivante) {
    if (&plateforme() != &bureau) GTEST_SKIP() << "the macOS backend takes no change of a zone as announced";
    bureau.fixerAnnoncees(PID, {"AXURL"});
    demarrer();
    bureau.fixer(fenetre, "AXTitle", "Renommée");
    const Date passeAvant = etat.dateDernierePasse;
    for (int i = 0; i < 20 && etat.dateDernierePasse == passeAvant; ++i) tourner(0.3);
    ASSERT_NE(etat.dateDernierePasse, passeAvant) << "no pass came";
    nouvelles();
    titrer("Changé");
    tourner(0.6);
    std::vector<Json> zones = nouvelles();
    std::erase_if(zones, [](const Json& l) { return l["type"] != "zones"; });
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0]["zones"][0]["titre"], "Changé");
    EXPECT_NE(zones[0]["zones"][0]["chemin"].get<std::string>().find("« Renommée »"), std::string::npos)
        << zones[0].dump();
}

// An application that announces its zones' addresses but not their titles (WebKitGTK says nothing
// of a title a page's script sets): a quiet tick reads the titles alone, one request per zone, and
// a title changed without a word is reported by the next tick, as without announcements.
TEST_F(AnnoncesAuRepos, UnTitreQueRienNAnnonceEstLuAChaqueTick) {
    if (&plateforme() != &bureau) GTEST_SKIP() << "the macOS backend takes no change of a zone as announced";
    bureau.fixerAnnoncees(PID, {"AXURL"});
    demarrer();
    tourner(2.0);
    const std::vector<TickCompte> c = tournerEnComptant(3.0);
    const size_t calmes = combien(c, [](const TickCompte& t) { return !t.passe && !t.entiere; });
    EXPECT_GE(calmes, c.size() / 2) << "most ticks read the titles alone";
    for (const TickCompte& t : c)
        if (!t.passe && !t.entiere) {
            EXPECT_EQ(t.requetes, 1u);
        }
    nouvelles();
    const double change = bureau.monotone() + 0.2;
    bureau.annoncer(web, "AXSelectedTextChanged", 0.2, [this] { titrer("Muet"); });  // tells nothing
    tourner(1.0);
    auto [quand, titres] = premiereLigneZones();
    EXPECT_EQ(titres, std::vector<std::string>{"Muet"});
    EXPECT_LE(quand - change, Cadence{}.periode + 1e-9);
    ASSERT_FALSE(lignes.empty());
    EXPECT_EQ(lignes.back()["zones"][0]["url"], "https://exemple.fr/a") << "the address kept from the last whole read";

    // An address it changes without the announcement it promises is found by the next whole read
    // only, at the latest a slow check later: the quiet ticks do not read it.
    bureau.annoncer(web, "AXSelectedTextChanged", 0.2,
                    [this] { bureau.fixer(web, "AXURL", Url{"https://exemple.fr/b"}); });
    const std::vector<TickCompte> apres = tournerEnComptant(2.5);
    double trouvee = -1;
    for (size_t i = lues; i < lignes.size() && trouvee < 0; ++i)
        if (lignes[i]["type"] == "zones" && lignes[i]["zones"][0]["url"] == "https://exemple.fr/b")
            trouvee = moments[i];
    ASSERT_GE(trouvee, 0) << "the address is found within a slow check";
    const auto entiere =
        std::find_if(apres.begin(), apres.end(), [&](const TickCompte& t) { return t.quand == trouvee; });
    ASSERT_NE(entiere, apres.end());
    EXPECT_TRUE(entiere->entiere || entiere->passe) << "found by a quiet tick";
}

}  // namespace
}  // namespace tarmilo
