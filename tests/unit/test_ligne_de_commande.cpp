#include <gtest/gtest.h>

#include <regex>

#include "frame/ligne_de_commande.h"
#include "frame/version.h"

namespace tarmilo {
namespace {

const std::string INCONNUE_FIN =
    " » (--bundle <id>, --intervalle <ms>, --suivre-panneau, --pid-app <pid>, --inspecter)\n";
const std::string MSG_BUNDLE = "tarmilo : --bundle attend un identifiant\n";
const std::string MSG_INTERVALLE = "tarmilo : --intervalle attend un nombre de ms\n";
const std::string MSG_PID = "tarmilo : --pid-app attend un pid\n";

ResultatCommande lire(std::vector<std::string> args) {
    args.insert(args.begin(), "tarmilo");
    return lireLigneDeCommande(args);
}

struct CasIntervalle {
    std::vector<std::string> args;
    int64_t ms;
};

TEST(LigneDeCommande, PeriodeRetenue) {
    const CasIntervalle cas[] = {
        {{}, 500},
        {{"--intervalle", "50"}, 100},
        {{"--intervalle", "100"}, 100},
        {{"--intervalle", "250"}, 250},
        {{"--intervalle", "20000"}, 10000},
        {{"--intervalle", "10000"}, 10000},
        {{"--intervalle", "+300"}, 300},
        {{"--intervalle", "007"}, 100},
        {{"--intervalle", "0000000000000000000700"}, 700},
        {{"--intervalle", "1"}, 100},
        {{"--intervalle", "2147483647"}, 10000},
        {{"--intervalle", "9223372036854775807"}, 10000},
        {{"--intervalle", "5"}, 100},  // the examples of the help, the README and the manual page
        {{"--intervalle", "99999999999"}, 10000},
        {{"--intervalle", "300", "--intervalle", "400"}, 400},
        {{"--suivre-panneau"}, 100},
        {{"--suivre-panneau", "--intervalle", "700"}, 700},
        {{"--intervalle", "700", "--suivre-panneau"}, 700},
    };
    for (const auto& c : cas) {
        auto r = lire(c.args);
        ASSERT_FALSE(r.erreur) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.reglages.intervalleMs, c.ms) << ::testing::PrintToString(c.args);
    }
}

struct CasErreur {
    std::vector<std::string> args;
    std::string message;
};

TEST(LigneDeCommande, ErreursEtLeurMessage) {
    const CasErreur cas[] = {
        {{"--intervalle", "0"}, MSG_INTERVALLE},
        {{"--intervalle", "-0"}, MSG_INTERVALLE},
        {{"--intervalle", "+0"}, MSG_INTERVALLE},
        {{"--intervalle", "-5"}, MSG_INTERVALLE},
        {{"--intervalle", "1e3"}, MSG_INTERVALLE},
        {{"--intervalle", " 300"}, MSG_INTERVALLE},
        {{"--intervalle", "300 "}, MSG_INTERVALLE},
        {{"--intervalle", "0x10"}, MSG_INTERVALLE},
        {{"--intervalle", "+"}, MSG_INTERVALLE},
        {{"--intervalle", "+-5"}, MSG_INTERVALLE},
        {{"--intervalle", ""}, MSG_INTERVALLE},
        {{"--intervalle", "9223372036854775808"}, MSG_INTERVALLE},
        {{"--intervalle", "12345678901234567890"}, MSG_INTERVALLE},
        {{"--intervalle"}, MSG_INTERVALLE},
        {{"--bundle"}, MSG_BUNDLE},
        {{"--bundle", ""}, MSG_BUNDLE},
        {{"--pid-app", "3000000000"}, MSG_PID},
        {{"--pid-app", "2147483648"}, MSG_PID},
        {{"--pid-app", "0"}, MSG_PID},
        {{"--pid-app", "-0"}, MSG_PID},
        {{"--pid-app", "-12"}, MSG_PID},
        {{"--pid-app"}, MSG_PID},
        {{"--suivre-panneau", "100"}, "tarmilo : option inconnue « 100" + INCONNUE_FIN},
        {{"--inspecter", "fenetres"}, "tarmilo : option inconnue « fenetres" + INCONNUE_FIN},
        {{""}, "tarmilo : option inconnue « " + INCONNUE_FIN},  // two blanks between the guillemets
        {{"--Bundle", "x"}, "tarmilo : option inconnue « --Bundle" + INCONNUE_FIN},
        {{"-x\n\"é"}, "tarmilo : option inconnue « -x\n\"é" + INCONNUE_FIN},
        // The walk stops at the first fault.
        {{"--intervalle", "0", "--bundle"}, MSG_INTERVALLE},
    };
    for (const auto& c : cas) {
        auto r = lire(c.args);
        ASSERT_TRUE(r.erreur) << ::testing::PrintToString(c.args);
        EXPECT_EQ(*r.erreur, c.message) << ::testing::PrintToString(c.args);
    }
}

TEST(LigneDeCommande, ReglagesParDefaut) {
    auto r = lire({});
    ASSERT_FALSE(r.erreur);
    EXPECT_EQ(r.reglages.bundles, std::vector<std::string>{"com.adobe.PremierePro.26"});
    EXPECT_FALSE(r.reglages.suivrePanneau);
    EXPECT_FALSE(r.reglages.inspecter);
    EXPECT_FALSE(r.reglages.pidApp);
    EXPECT_TRUE(r.reglages.annonces);
}

// --sans-evenements turns the announcements off and nothing else; the message for an unknown
// option does not name it.
TEST(LigneDeCommande, SansEvenements) {
    auto r = lire({"--sans-evenements", "--intervalle", "700"});
    ASSERT_FALSE(r.erreur);
    EXPECT_FALSE(r.reglages.annonces);
    EXPECT_EQ(r.reglages.intervalleMs, 700);
    EXPECT_EQ(*lire({"--sans-evenement"}).erreur, "tarmilo : option inconnue « --sans-evenement" + INCONNUE_FIN);
}

TEST(LigneDeCommande, BundlesRemplacentLeDefautDansLOrdre) {
    auto r = lire({"--bundle", "b", "--bundle", "a", "--bundle", "b"});
    ASSERT_FALSE(r.erreur);
    EXPECT_EQ(r.reglages.bundles, (std::vector<std::string>{"b", "a", "b"}));
}

TEST(LigneDeCommande, UneValeurPeutCommencerParDeuxTirets) {
    auto r = lire({"--bundle", "--inspecter"});
    ASSERT_FALSE(r.erreur);
    EXPECT_EQ(r.reglages.bundles, std::vector<std::string>{"--inspecter"});
    EXPECT_TRUE(r.reglages.inspecter);
}

TEST(LigneDeCommande, InspecterVautPourNImporteQuelArgumentMemeLeNomDuProgramme) {
    auto r = lireLigneDeCommande({"--inspecter"});
    ASSERT_FALSE(r.erreur);
    EXPECT_TRUE(r.reglages.inspecter);
}

TEST(LigneDeCommande, PidApp) {
    const std::pair<std::string, int32_t> cas[] = {{"1", 1}, {"2147483647", 2147483647}, {"+0042", 42}};
    for (const auto& [texte, pid] : cas) {
        auto r = lire({"--pid-app", "7", "--pid-app", texte});
        ASSERT_FALSE(r.erreur) << texte;
        EXPECT_EQ(r.reglages.pidApp, pid) << texte;
    }
}

TEST(LigneDeCommande, CommandeFenetresEnPremierArgumentSeulement) {
    const std::pair<std::vector<std::string>, bool> cas[] = {
        {{"tarmilo", "fenetres"}, true},
        {{"tarmilo", "fenetres", "--bundle"}, true},
        {{"tarmilo", "fenetres", "--intervalle", "0", "inconnue"}, true},
        {{"tarmilo", "--inspecter", "fenetres"}, false},
        {{"tarmilo"}, false},
        {{"fenetres"}, false},
        {{"tarmilo", "Fenetres"}, false},
        {{"tarmilo", "fenetres "}, false},
        {{"tarmilo", "fenêtres"}, false},
    };
    for (const auto& [args, attendu] : cas)
        EXPECT_EQ(estCommandeFenetres(args), attendu) << ::testing::PrintToString(args);
}

// --help, -h and --version end the reading where they stand: before a fault they give their
// text and no settings matter; after one, the fault's message; as an option's value, a value.
TEST(LigneDeCommande, AideEtVersion) {
    const std::string aide = *lire({"--help"}).sortie;
    const std::string version = std::string("tarmilo ") + VERSION_PROGRAMME + " (protocole 1)\n";
    const std::pair<std::vector<std::string>, std::string> textes[] = {
        {{"--help"}, aide},
        {{"-h"}, aide},
        {{"--version"}, version},
        {{"--suivre-panneau", "--bundle", "a", "-h"}, aide},
        {{"--help", "--intervalle", "0"}, aide},
        {{"--version", "--help"}, version},
        {{"--inspecter", "--version", "inconnue"}, version},
    };
    for (const auto& [args, texte] : textes) {
        auto r = lire(args);
        EXPECT_FALSE(r.erreur) << ::testing::PrintToString(args);
        EXPECT_EQ(r.sortie, texte) << ::testing::PrintToString(args);
    }
    const std::pair<std::vector<std::string>, std::string> erreurs[] = {
        {{"--intervalle", "0", "--help"}, MSG_INTERVALLE},
        {{"--inconnue", "--version"}, "tarmilo : option inconnue « --inconnue" + INCONNUE_FIN},
        {{"-help"}, "tarmilo : option inconnue « -help" + INCONNUE_FIN},
        {{"--help=1"}, "tarmilo : option inconnue « --help=1" + INCONNUE_FIN},
        {{"-H"}, "tarmilo : option inconnue « -H" + INCONNUE_FIN},
        {{"--Version"}, "tarmilo : option inconnue « --Version" + INCONNUE_FIN},
        {{"-v"}, "tarmilo : option inconnue « -v" + INCONNUE_FIN},
    };
    for (const auto& [args, message] : erreurs) {
        auto r = lire(args);
        EXPECT_FALSE(r.sortie) << ::testing::PrintToString(args);
        EXPECT_EQ(r.erreur, message) << ::testing::PrintToString(args);
    }
    auto valeur = lire({"--bundle", "--help", "--pid-app", "7"});
    EXPECT_FALSE(valeur.erreur);
    EXPECT_FALSE(valeur.sortie);
    EXPECT_EQ(valeur.reglages.bundles, std::vector<std::string>{"--help"});
}

// Every option the help's synopsis names is one the reader takes, with a value when it shows
// one; the help names the window listing and the manual.
TEST(LigneDeCommande, LAideNommeLesOptionsLues) {
    const std::string aide = *lire({"--help"}).sortie;
    const std::string synopsis = aide.substr(0, aide.find("\n\n"));
    const std::regex option(R"(\[(--[a-z-]+)( <[a-z]+>)?\])");
    std::vector<std::string> nommees;
    for (auto it = std::sregex_iterator(synopsis.begin(), synopsis.end(), option); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        nommees.push_back(m[1]);
        std::vector<std::string> args{m[1]};
        if (m[2].matched) args.push_back("7");
        auto r = lire(args);
        EXPECT_FALSE(r.erreur) << *r.erreur;
        EXPECT_FALSE(r.sortie) << m[1];
    }
    EXPECT_EQ(nommees, (std::vector<std::string>{"--bundle", "--intervalle", "--suivre-panneau", "--pid-app",
                                                 "--inspecter", "--sans-evenements"}));
    for (const char* mot : {"tarmilo fenetres", "--help", "-h", "--version", "man tarmilo", "docs/tarmilo.1"})
        EXPECT_NE(aide.find(mot), std::string::npos) << mot;
}

}  // namespace
}  // namespace tarmilo
