// The window listing over the simulated desktop: records, defaults, windows left out, rounding,
// the line and the exit status.
#include <gtest/gtest.h>

#include <csignal>
#include <limits>

#include "integration/branchement.h"
#include "output/ligne.h"
#include "windows/fenetres.h"

namespace tarmilo {
namespace {

using nlohmann::json;

const char* const PID = "kCGWindowOwnerPID";
const char* const NOM = "kCGWindowOwnerName";
const char* const NUMERO = "kCGWindowNumber";
const char* const COUCHE = "kCGWindowLayer";
const char* const ALPHA = "kCGWindowAlpha";
const char* const BORNES = "kCGWindowBounds";

// A complete window dictionary, as the window server gives one.
DictionnaireFenetre complete() {
    return {{PID, Nombre{412}},  {NOM, "Éditeur « test »"}, {NUMERO, Nombre{77}},
            {COUCHE, Nombre{3}}, {ALPHA, Nombre{0.75}},     {BORNES, Rect{10, 20, 800, 600}}};
}
const json RECORD_COMPLET = {{"pid", 412},    {"app", "Éditeur « test »"},
                             {"numero", 77},  {"couche", 3},
                             {"alpha", 0.75}, {"x", 10},
                             {"y", 20},       {"w", 800},
                             {"h", 600}};

DictionnaireFenetre sans(DictionnaireFenetre d, const std::string& cle) {
    std::erase_if(d, [&](const EntreeFenetre& e) { return e.cle == cle; });
    return d;
}
DictionnaireFenetre avec(DictionnaireFenetre d, const std::string& cle, Valeur v) {
    for (EntreeFenetre& e : d)
        if (e.cle == cle) e.valeur = std::move(v);
    return d;
}
json recordAvec(json r, const std::string& cle, json v) {
    r[cle] = std::move(v);
    return r;
}

class ListeDesFenetres : public ::testing::Test {
protected:
    void SetUp() override {
        brancherBureau(&bureau);
        installerDestinationLignes([this](std::string_view s) {
            ASSERT_FALSE(s.empty());
            ASSERT_EQ(s.back(), '\n');
            ASSERT_EQ(s.find('\n'), s.size() - 1) << "one physical line";
            lignes.push_back(json::parse(s));
        });
    }
    void TearDown() override {
        installerDestinationLignes({});
        brancherBureau(nullptr);
    }
    // Lists the windows of `liste` and returns the exit status; the line is in `lignes`.
    int lister(ListeFenetres liste, double duree = 0) {
        bureau.fixerListeFenetres(std::move(liste), duree);
        return listerFenetres();
    }

    BureauSimule bureau;
    std::vector<json> lignes;
};

struct Cas {
    const char* nom;
    DictionnaireFenetre fenetre;
    std::optional<json> record;  // none: the window is left out
};

TEST_F(ListeDesFenetres, UneFenetreParCas) {
    const Cas cas[] = {
        {"complete", complete(), RECORD_COMPLET},
        {"sans nom", sans(complete(), NOM), recordAvec(RECORD_COMPLET, "app", "")},
        {"nom non texte", avec(complete(), NOM, Nombre{5}), recordAvec(RECORD_COMPLET, "app", "")},
        {"sans alpha", sans(complete(), ALPHA), recordAvec(RECORD_COMPLET, "alpha", 1.0)},
        {"alpha non nombre", avec(complete(), ALPHA, "0.5"), recordAvec(RECORD_COMPLET, "alpha", 1.0)},
        {"alpha non fini", avec(complete(), ALPHA, Nombre{std::numeric_limits<double>::quiet_NaN()}),
         recordAvec(RECORD_COMPLET, "alpha", 1.0)},
        {"sans couche", sans(complete(), COUCHE), recordAvec(RECORD_COMPLET, "couche", 0)},
        {"couche booleenne", avec(complete(), COUCHE, true), recordAvec(RECORD_COMPLET, "couche", 0)},
        {"couche negative", avec(complete(), COUCHE, Nombre{-2147483623}),
         recordAvec(RECORD_COMPLET, "couche", -2147483623)},
        {"sans bornes", sans(complete(), BORNES), std::nullopt},
        {"bornes non valides", avec(complete(), BORNES, Taille{800, 600}), std::nullopt},
        {"bornes en tableau", avec(complete(), BORNES, Tableau{Nombre{1}, Nombre{2}, Nombre{3}, Nombre{4}}),
         std::nullopt},
        {"sans pid", sans(complete(), PID), std::nullopt},
        {"pid texte", avec(complete(), PID, "412"), std::nullopt},
        {"sans numero", sans(complete(), NUMERO), std::nullopt},
        {"numero booleen", avec(complete(), NUMERO, false), std::nullopt},
        {"vide", {}, std::nullopt},
        {"pid et numero lus comme entiers", avec(avec(complete(), PID, Nombre{412.9}), NUMERO, Nombre{-7.5}),
         recordAvec(recordAvec(RECORD_COMPLET, "pid", 412), "numero", -7)},
        {"origine negative", avec(complete(), BORNES, Rect{-1920, -200, 800, 600}),
         recordAvec(recordAvec(RECORD_COMPLET, "x", -1920), "y", -200)},
        {"arrondi des coordonnees", avec(complete(), BORNES, Rect{10.5, -3.5, 800.4999, -2.5}),
         recordAvec(recordAvec(recordAvec(recordAvec(RECORD_COMPLET, "x", 11), "y", -4), "w", 800), "h", -3)},
        {"alpha 0.8504", avec(complete(), ALPHA, Nombre{0.8504}), recordAvec(RECORD_COMPLET, "alpha", 0.85)},
        {"alpha 0.0005", avec(complete(), ALPHA, Nombre{0.0005}), recordAvec(RECORD_COMPLET, "alpha", 0.001)},
        {"alpha 0.0004", avec(complete(), ALPHA, Nombre{0.0004}), recordAvec(RECORD_COMPLET, "alpha", 0.0)},
        {"alpha -0.0005", avec(complete(), ALPHA, Nombre{-0.0005}), recordAvec(RECORD_COMPLET, "alpha", -0.001)},
        {"alpha 0.12345", avec(complete(), ALPHA, Nombre{0.12345}), recordAvec(RECORD_COMPLET, "alpha", 0.123)},
        {"bornes non finies",
         avec(complete(), BORNES,
              Rect{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e300, 1e19}),
         std::nullopt},
        {"bornes au-delà de 2³¹", avec(complete(), BORNES, Rect{0, 0, 800, -2147483649.0}), std::nullopt},
        {"bornes aux limites des coordonnées", avec(complete(), BORNES, Rect{-2147483648.0, 2147483648.0, 800, 600}),
         recordAvec(recordAvec(RECORD_COMPLET, "x", -2147483648LL), "y", 2147483648LL)},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        lignes.clear();
        ASSERT_EQ(lister(std::vector<std::optional<DictionnaireFenetre>>{c.fenetre}), 0);
        ASSERT_EQ(lignes.size(), 1u);
        const json& fenetres = lignes[0].at("fenetres");
        if (!c.record) {
            EXPECT_EQ(fenetres, json::array());
            continue;
        }
        ASSERT_EQ(fenetres.size(), 1u);
        EXPECT_EQ(fenetres[0], *c.record);
        EXPECT_TRUE(fenetres[0].at("alpha").is_number_float());
        for (const char* entier : {"pid", "numero", "couche", "x", "y", "w", "h"})
            EXPECT_TRUE(fenetres[0].at(entier).is_number_integer()) << entier;
    }
}

TEST_F(ListeDesFenetres, OrdreDeLaListeEtFenetresEcarteesUneAUne) {
    const DictionnaireFenetre devant = avec(complete(), NUMERO, Nombre{1});
    const DictionnaireFenetre derriere = avec(avec(complete(), NUMERO, Nombre{2}), PID, Nombre{99});
    ASSERT_EQ(lister(std::vector<std::optional<DictionnaireFenetre>>{devant, sans(complete(), BORNES), derriere,
                                                                     sans(complete(), PID)}),
              0);
    ASSERT_EQ(lignes.size(), 1u);
    const json& f = lignes[0].at("fenetres");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0], recordAvec(RECORD_COMPLET, "numero", 1));
    EXPECT_EQ(f[1], recordAvec(recordAvec(RECORD_COMPLET, "numero", 2), "pid", 99));
    EXPECT_EQ(bureau.demandesListeFenetres(), 1);
}

TEST_F(ListeDesFenetres, LigneDeListeAvecVersionEtDuree) {
    ASSERT_EQ(lister(std::vector<std::optional<DictionnaireFenetre>>{}, 0.0257), 0);
    ASSERT_EQ(lignes.size(), 1u);
    EXPECT_EQ(lignes[0], (json{{"type", "fenetres"}, {"version", "1"}, {"ms", 25}, {"fenetres", json::array()}}));
    EXPECT_TRUE(lignes[0]["ms"].is_number_integer());

    lignes.clear();
    ASSERT_EQ(lister(std::vector<std::optional<DictionnaireFenetre>>{complete()}, 1.9999), 0);
    EXPECT_EQ(lignes.at(0).at("ms"), 1999);

    lignes.clear();
    ASSERT_EQ(lister(std::vector<std::optional<DictionnaireFenetre>>{}, -3.0), 0);
    EXPECT_EQ(lignes.at(0).at("ms"), 0) << "a wall clock set back during the listing gives no negative duration";
}

TEST_F(ListeDesFenetres, SansListeLigneDErreurEtStatut1) {
    const json erreur = {{"type", "erreur"},
                         {"message", "CGWindowListCopyWindowInfo : aucune liste (pas de session graphique ?)"}};
    const std::pair<const char*, ListeFenetres> cas[] = {
        {"aucune liste", std::nullopt},
        {"une entree qui n'est pas un dictionnaire",
         std::vector<std::optional<DictionnaireFenetre>>{complete(), std::nullopt}},
        {"seule entree non dictionnaire", std::vector<std::optional<DictionnaireFenetre>>{std::nullopt}},
    };
    for (const auto& [nom, liste] : cas) {
        SCOPED_TRACE(nom);
        lignes.clear();
        EXPECT_EQ(lister(liste), 1);
        ASSERT_EQ(lignes.size(), 1u);
        EXPECT_EQ(lignes[0], erreur);
    }
}

TEST_F(ListeDesFenetres, IgnoreSigpipe) {
    struct sigaction avant {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &avant), 0);
    std::signal(SIGPIPE, SIG_DFL);
    lister(std::vector<std::optional<DictionnaireFenetre>>{});
    struct sigaction apres {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &apres), 0);
    EXPECT_EQ(apres.sa_handler, SIG_IGN);
    sigaction(SIGPIPE, &avant, nullptr);
}

}  // namespace
}  // namespace tarmilo
