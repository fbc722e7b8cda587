// The watching loop over the simulated desktop: trust, slow checks, target process, zones line.
#include <cmath>
#include <ostream>
#include <utility>

#include "bureau_test.h"
#include "frame/constantes.h"
#include "frame/tick.h"

namespace tarmilo {
namespace {

class Tick : public BureauTest {
protected:
    // An application whose window holds a group holding a web area.
    Element applicationAvecZone(int32_t pid, const std::string& titre = "Accueil") {
        Element app = lancer(pid);
        fenetre = bureau.enfant(app, "AXWindow", "Principale");
        groupe = bureau.enfant(fenetre, "AXGroup");
        Element web = bureau.enfant(groupe, "AXWebArea", titre);
        bureau.fixer(web, "AXURL", Url{"https://exemple.fr/a"});
        return web;
    }
    // Start-up as the binary does it, then the first tick.
    void demarrer() {
        preparerSurveillance();
        tick();
    }
    void apres(double secondes) {
        bureau.avancer(secondes);
        tick();
    }
    Element fenetre, groupe;  // of the last application made
};

TEST_F(Tick, PremiereLigneEtatPuisZones) {
    applicationAvecZone(100);
    demarrer();
    auto l = nouvelles();
    ASSERT_EQ(types(l), (std::vector<std::string>{"etat", "info", "zones"}));
    EXPECT_EQ(l[0], Json::parse(R"({"type":"etat","confiance":true,"version":"1"})"));
    EXPECT_EQ(l[2]["pid"], 100);
    EXPECT_EQ(
        l[2]["zones"],
        Json::parse(
            R"([{"titre":"Accueil","url":"https://exemple.fr/a","chemin":"AXWindow « Principale » › AXGroup"}])"));
    EXPECT_EQ(l[2]["passe"]["noeuds"], 4);
    EXPECT_EQ(l[2]["passe"]["tronque"], false);
}

// The timeout set at start-up on the system-wide element is the one of every request on an
// element without its own, such as a zone: each request to a frozen application waits DELAI_AX,
// not the interface's default of 6 seconds.
TEST_F(Tick, DelaiDuDemarragePourChaqueRequete) {
    applicationAvecZone(100);
    demarrer();
    bureau.figer(100, true);
    const double avant = bureau.maintenant();
    bureau.remettreCompteurs();
    apres(0.5);
    const uint64_t expirees = bureau.refusees(kAXErrorCannotComplete);
    ASSERT_GT(expirees, 0u);
    EXPECT_NEAR(bureau.maintenant() - avant - 0.5, static_cast<double>(expirees) * DELAI_AX, 1e-6);
}

TEST_F(Tick, ConfianceAbsenteAccordeeRetireeEtRendue) {
    applicationAvecZone(100);
    bureau.fixerConfiance(false);
    demarrer();
    EXPECT_EQ(types(nouvelles()), (std::vector<std::string>{"etat", "info"}));
    EXPECT_EQ(lignes[0]["confiance"], false);
    apres(0.5);
    apres(2.0);
    EXPECT_TRUE(nouvelles().empty()) << "no pass and no zones line without trust";

    bureau.fixerConfiance(true);
    apres(2.0);
    auto l = nouvelles();
    ASSERT_EQ(types(l), (std::vector<std::string>{"etat", "zones"}));
    EXPECT_EQ(l[0]["confiance"], true);

    bureau.fixerConfiance(false);
    apres(2.0);
    l = nouvelles();
    ASSERT_EQ(types(l), std::vector<std::string>{"etat"});
    EXPECT_EQ(l[0]["confiance"], false);

    bureau.fixerConfiance(true);
    apres(2.0);
    // The same zones as before the revocation are reported again.
    EXPECT_EQ(types(nouvelles()), (std::vector<std::string>{"etat", "zones"}));
}

TEST_F(Tick, LesVerificationsLentesAttendentDeuxSecondes) {
    bureau.fixerConfiance(false);
    demarrer();
    nouvelles();
    bureau.fixerConfiance(true);
    for (int i = 0; i < 3; ++i) apres(0.5);
    EXPECT_TRUE(nouvelles().empty()) << "trust is asked again only 2 s after the last slow check";
    apres(0.5);
    EXPECT_EQ(types(nouvelles()), std::vector<std::string>{"etat"});
}

// The schedule runs on the monotonic clock: the wall clock set back an hour, or forward a day,
// neither holds back nor brings forward the slow checks and the passes.
TEST_F(Tick, LHeureChangeeNeChangePasLeCalendrier) {
    applicationAvecZone(100);
    demarrer();
    nouvelles();
    size_t zones = 1;
    for (double ecart : {-3600.0, 86400.0}) {
        bureau.fixerHeure(bureau.maintenant() + ecart);
        bureau.fixerConfiance(false);
        bureau.enfant(groupe, "AXWebArea", "Seconde");
        apres(0.5);
        EXPECT_TRUE(nouvelles().empty()) << ecart << ": the slow checks wait for their 2 s";
        apres(1.5);
        auto l = nouvelles();
        ASSERT_EQ(types(l), std::vector<std::string>{"etat"}) << ecart;
        EXPECT_EQ(l[0]["confiance"], false);
        bureau.fixerConfiance(true);
        apres(2.0);
        l = nouvelles();
        ASSERT_EQ(types(l), (std::vector<std::string>{"etat", "zones"})) << ecart << ": trust regained asks for a pass";
        EXPECT_EQ(l[1]["zones"].size(), ++zones);
        bureau.enfant(groupe, "AXWebArea", "Troisième");
        apres(0.5);
        EXPECT_TRUE(nouvelles().empty()) << ecart << ": the next pass comes 5 s after the last";
        apres(4.5);
        l = nouvelles();
        ASSERT_EQ(types(l), std::vector<std::string>{"zones"}) << ecart;
        EXPECT_EQ(l[0]["zones"].size(), ++zones);
    }
}

// A pass that an element did not answer in time may have missed what lies below it: while
// announcements are listened to, the next pass comes 1 s later, then 2 s, then at its period; a
// pass that reads everything ends the retries, and finds the page the element held. Without
// announcements the period alone runs.
struct Lacune {
    bool annonces;
    double repond;               // when the element answers again, from the first pass
    std::vector<double> passes;  // when the passes after the first come
    friend std::ostream& operator<<(std::ostream& os, const Lacune& c) {
        return os << "announcements " << c.annonces << ", answering from " << c.repond;
    }
};
class UnePasseLacunaire : public Tick, public ::testing::WithParamInterface<Lacune> {};

TEST_P(UnePasseLacunaire, EstRefaiteBientot) {
    const Lacune& c = GetParam();
    reglages.annonces = c.annonces;
    applicationAvecZone(100);
    Element lent = bureau.enfant(fenetre, "AXGroup");
    bureau.fixer(bureau.enfant(lent, "AXWebArea", "Cachée"), "AXURL", Url{"https://exemple.fr/c"});
    bureau.echecRequete(lent, kAXErrorCannotComplete);
    demarrer();
    const double debut = bureau.monotone();
    std::vector<double> passes;
    for (Date derniere = etat.dateDernierePasse; bureau.monotone() - debut < 15.0;) {
        apres(0.5);
        if (bureau.monotone() - debut >= c.repond) bureau.echecRequete(lent, kAXErrorSuccess);
        if (etat.dateDernierePasse != std::exchange(derniere, etat.dateDernierePasse))
            passes.push_back(std::round((bureau.monotone() - debut) * 1000) / 1000);
    }
    EXPECT_EQ(passes, c.passes);
    std::vector<Json> zones;
    for (const Json& l : nouvelles())
        if (l["type"] == "zones") zones.push_back(l);
    ASSERT_FALSE(zones.empty());
    EXPECT_EQ(zones.back()["zones"].size(), c.repond < 15 ? 2u : 1u) << "the page the element held";
}

INSTANTIATE_TEST_SUITE_P(, UnePasseLacunaire,
                         ::testing::Values(Lacune{true, 99, {1, 3, 8, 13}}, Lacune{true, 0.5, {1, 6, 11}},
                                           Lacune{false, 99, {5, 10, 15}}));

// Listening the platform refused (the application did not answer yet) is asked for again on its
// own, though nothing listened to changed: 0.5 s later, then 1 s, 2 s, 4 s; once granted, no more.
TEST_F(Tick, UneEcouteRefuseeEstRedemandee) {
    applicationAvecZone(100);
    bureau.fixerEcoutesRefusees(4);
    preparerSurveillance();
    tickAnnonce(Annonce::aucune);
    const double debut = bureau.monotone();
    std::vector<double> demandes;
    for (int n = bureau.ecoutes(); bureau.monotone() - debut < 12.0;) {
        bureau.avancer(0.5);
        tickAnnonce(Annonce::aucune);
        for (; n < bureau.ecoutes(); ++n) demandes.push_back(bureau.monotone() - debut);
    }
    EXPECT_EQ(demandes, (std::vector<double>{0.5, 1.5, 3.5, 7.5}));
    EXPECT_TRUE(memeElement(bureau.ecoute().application, etat.appSuivie)) << "granted at last";
    EXPECT_EQ(bureau.ecoute().elements.size(), 1u);
}

TEST_F(Tick, ZonesEcritesSeulementQuandAdresseOuTitreChangent) {
    Element web = applicationAvecZone(100);
    demarrer();
    nouvelles();
    apres(0.5);
    EXPECT_TRUE(nouvelles().empty());

    bureau.fixer(web, "AXTitle", Valeur("Suite"));
    apres(0.5);
    auto l = nouvelles();
    ASSERT_EQ(types(l), std::vector<std::string>{"zones"});
    EXPECT_EQ(l[0]["zones"][0]["titre"], "Suite");

    bureau.fixer(web, "AXURL", Valeur("https://exemple.fr/b"));  // a string address counts too
    apres(0.5);
    l = nouvelles();
    ASSERT_EQ(types(l), std::vector<std::string>{"zones"});
    EXPECT_EQ(l[0]["zones"][0]["url"], "https://exemple.fr/b");
}

TEST_F(Tick, UnChangementDeCheminSeulNEcritRien) {
    applicationAvecZone(100);
    demarrer();
    nouvelles();
    // The window's title changes the zone's path text at the next pass, nothing else.
    bureau.fixer(fenetre, "AXTitle", Valeur("Renommée"));
    apres(5.0);
    EXPECT_EQ(etat.zones.at(0).chemin, "AXWindow « Renommée » › AXGroup");
    EXPECT_TRUE(nouvelles().empty());
}

TEST_F(Tick, ZoneDisparueRelanceUnePasseDansLeMemeTick) {
    Element web = applicationAvecZone(100);
    demarrer();
    nouvelles();
    // The page is replaced: the old document element is gone, a new one takes its place.
    bureau.detruire(web);
    bureau.fixer(groupe, "AXChildren", Tableau{});
    bureau.enfant(groupe, "AXWebArea", "Nouvelle page");
    apres(0.5);
    auto l = nouvelles();
    ASSERT_EQ(types(l), std::vector<std::string>{"zones"});
    EXPECT_EQ(l[0]["zones"][0]["titre"], "Nouvelle page");
    EXPECT_EQ(l[0]["zones"][0]["url"], "");
}

TEST_F(Tick, ListeDevenueVideDonneUneLigneVide) {
    Element web = applicationAvecZone(100);
    demarrer();
    nouvelles();
    bureau.detruire(web);
    apres(0.5);
    auto l = nouvellesHorsSondes();
    // The fresh pass finds no zone: it describes the tree, then the empty list is reported.
    ASSERT_EQ(types(l), (std::vector<std::string>{"diagnostic", "zones"}));
    EXPECT_EQ(l[1]["zones"], Json::array());
}

TEST_F(Tick, ProcessusMortRemarqueAuTickSuivant) {
    applicationAvecZone(100);
    demarrer();
    nouvelles();
    bureau.terminer(100);
    apres(0.5);  // well before the next slow check
    EXPECT_EQ(types(nouvelles()), std::vector<std::string>{"absent"});
    EXPECT_FALSE(etat.pidSuivi);
    apres(0.5);
    apres(2.0);
    EXPECT_TRUE(nouvelles().empty()) << "\"absent\" is written once per absence";
}

TEST_F(Tick, LePlusPetitPidEstSuiviPuisLAutreEstAdopte) {
    applicationAvecZone(200);
    applicationAvecZone(100);
    demarrer();
    auto l = nouvelles();
    ASSERT_EQ(types(l), (std::vector<std::string>{"etat", "info", "zones"}));
    EXPECT_EQ(l[2]["pid"], 100);

    applicationAvecZone(50);  // a lower id that starts later does not take over
    apres(2.0);
    EXPECT_TRUE(nouvelles().empty());
    EXPECT_EQ(etat.pidSuivi, 100);

    bureau.terminer(100);
    apres(0.5);
    l = nouvelles();
    ASSERT_EQ(types(l), (std::vector<std::string>{"info", "zones"}));
    EXPECT_EQ(l[1]["pid"], 50);
}

TEST_F(Tick, AbsentUneFoisParAbsence) {
    demarrer();
    EXPECT_EQ(types(nouvelles()), (std::vector<std::string>{"etat", "absent"}));
    apres(2.0);
    apres(2.0);
    EXPECT_TRUE(nouvelles().empty());
    applicationAvecZone(100);
    apres(2.0);
    EXPECT_EQ(types(nouvelles()), (std::vector<std::string>{"info", "zones"}));
    bureau.terminer(100);
    apres(0.5);
    EXPECT_EQ(types(nouvelles()), std::vector<std::string>{"absent"});
}

TEST_F(Tick, ErreurDeLectureUneFoisPuisDeNouveauApresUneLectureComplete) {
    Element web = applicationAvecZone(100);
    demarrer();
    nouvelles();
    bureau.echecRequete(web, kAXErrorCannotComplete);
    apres(0.5);
    apres(0.5);
    auto l = nouvelles();
    ASSERT_EQ(types(l), std::vector<std::string>{"erreur"});
    EXPECT_EQ(l[0]["message"], "lecture d'une zone web : kAXErrorCannotComplete (-25204)");
    bureau.echecRequete(web, 0);
    apres(0.5);
    EXPECT_TRUE(nouvelles().empty());
    bureau.echecRequete(web, kAXErrorCannotComplete);
    apres(0.5);
    EXPECT_EQ(types(nouvelles()), std::vector<std::string>{"erreur"});
}

TEST_F(Tick, AccesRetireVerifieLaConfianceAvantLErreur) {
    applicationAvecZone(100);
    demarrer();
    nouvelles();
    bureau.retirerAcces(true);
    bureau.fixerConfiance(false);
    apres(0.5);
    auto l = nouvelles();
    ASSERT_EQ(types(l), (std::vector<std::string>{"etat", "erreur"}));
    EXPECT_EQ(l[0]["confiance"], false);
    EXPECT_EQ(l[1]["message"], "lecture d'une zone web : kAXErrorAPIDisabled (-25211)");
}

TEST_F(Tick, UneNouvelleInstanceRedonneLaLigneZones) {
    applicationAvecZone(100);
    demarrer();
    nouvelles();
    bureau.terminer(100);
    applicationAvecZone(101);  // same zones in a new process before the next slow check
    apres(0.5);
    auto l = nouvelles();
    ASSERT_EQ(types(l), (std::vector<std::string>{"info", "zones"}));
    EXPECT_EQ(l[1]["pid"], 101);
}

TEST_F(Tick, PassesSelonLaPeriode) {
    applicationAvecZone(100);
    demarrer();
    uint64_t apresPremiere = bureau.requetes(BureauSimule::Requete::valeursMultiples);
    apres(4.9);
    uint64_t lectureSeule = bureau.requetes(BureauSimule::Requete::valeursMultiples) - apresPremiere;
    EXPECT_EQ(lectureSeule, 1u) << "only the known zone is read between passes";
    apres(0.1);
    EXPECT_GT(bureau.requetes(BureauSimule::Requete::valeursMultiples) - apresPremiere, 4u) << "a pass after 5 s";
}

// An application that does not answer yet when it is adopted (it is starting) is asked again
// after a quarter of a second, then twice later each time up to a second: its first page comes
// within a second of its first answer, and once it has answered, passes keep their period.
TEST_F(Tick, UneApplicationQuiDemarreEstRedemandeeBientot) {
    applicationAvecZone(100);
    bureau.figer(100, true);
    demarrer();
    std::vector<double> passes;  // when a pass asked the application, from the start
    const double debut = bureau.maintenant();
    auto suivre = [&](double jusqua) {
        while (bureau.maintenant() - debut < jusqua) {
            const uint64_t avant = bureau.requetes(BureauSimule::Requete::valeursMultiples);
            apres(0.05);
            if (bureau.requetes(BureauSimule::Requete::valeursMultiples) > avant)
                passes.push_back(bureau.maintenant() - debut);
        }
    };
    suivre(6.0);
    ASSERT_GE(passes.size(), 4u) << "asked again within the pass period";
    for (size_t i = 1; i < passes.size(); ++i) {
        const double attente = passes[i] - passes[i - 1];
        EXPECT_GE(attente, RELANCE_DEMARRAGE) << "pass " << i;
        EXPECT_LE(attente, RELANCE_DEMARRAGE_MAX + 2 * DELAI_AX + 0.05) << "pass " << i;
    }
    EXPECT_GT(passes[2] - passes[1], passes[1] - passes[0]) << "the wait grows";
    nouvelles();

    bureau.figer(100, false);
    const double reveil = bureau.maintenant();
    while (nouvelles().empty() && bureau.maintenant() - reveil < 2.0) apres(0.05);
    EXPECT_LE(bureau.maintenant() - reveil, RELANCE_DEMARRAGE_MAX + 0.05) << "the first page within a second";

    passes.clear();
    const uint64_t lues = bureau.requetes(BureauSimule::Requete::valeursMultiples);
    suivre(bureau.maintenant() - debut + PERIODE_PASSE - 0.2);
    EXPECT_EQ(bureau.requetes(BureauSimule::Requete::valeursMultiples) - lues, passes.size())
        << "one read of the known zone per tick, no pass before the period";
}

}  // namespace
}  // namespace tarmilo
