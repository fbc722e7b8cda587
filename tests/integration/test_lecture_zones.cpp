// Reading the known zones over the simulated desktop: the zone objects, vanished zones, failed
// reads and their error channel.
#include <functional>

#include "bureau_test.h"
#include "zones/lecture_zones.h"

namespace tarmilo {
namespace {

constexpr int32_t PID = 100;

class LectureZones : public BureauTest {
protected:
    Element zoneWeb() {
        Element e = bureau.nouvelElement(PID);
        bureau.fixer(e, "AXRole", Valeur("AXWebArea"));
        return e;
    }
    // Three known zones t0..t2 at u0..u2, with the path texts c0..c2.
    std::vector<Element> troisZones() {
        std::vector<Element> elements;
        etat.zones.clear();
        for (int i = 0; i < 3; ++i) {
            std::string n = std::to_string(i);
            elements.push_back(zoneWeb());
            bureau.fixer(elements.back(), "AXURL", Url{"https://exemple.fr/u" + n});
            bureau.fixer(elements.back(), "AXTitle", Valeur("t" + n));
            etat.zones.push_back(Zone{elements.back(), "c" + n});
        }
        return elements;
    }
    void neuf() {
        bureau = BureauSimule{};
        reinitialiserEtat();
        bureau.application(PID);
    }
};

TEST_F(LectureZones, ObjetDUneZone) {
    const std::string long_ = "  " + std::string(60, 'x') + "\n suite  ";
    struct Cas {
        const char* nom;
        std::vector<std::pair<std::string, Valeur>> attributs;
        std::vector<std::pair<std::string, AXError>> pannes;
        std::string titre, url;
    };
    const Cas cas[] = {
        {"adresse et titre",
         {{"AXURL", Url{"https://a.fr/p?q=1"}}, {"AXTitle", "Page"}},
         {},
         "Page",
         "https://a.fr/p?q=1"},
        {"adresse en texte", {{"AXURL", "about:blank"}, {"AXTitle", "Page"}}, {}, "Page", "about:blank"},
        {"adresse non prise en charge", {{"AXTitle", "Page"}}, {}, "Page", ""},
        {"adresse sans valeur",
         {{"AXURL", Url{"https://a.fr/"}}, {"AXTitle", "Page"}},
         {{"AXURL", kAXErrorNoValue}},
         "Page",
         ""},
        {"adresse vide", {{"AXURL", Url{""}}, {"AXTitle", "Page"}}, {}, "Page", ""},
        {"titre vide : description", {{"AXTitle", ""}, {"AXDescription", "Desc"}}, {}, "Desc", ""},
        {"sans titre : description", {{"AXDescription", "Desc"}}, {}, "Desc", ""},
        {"titre en échec : description",
         {{"AXTitle", "Page"}, {"AXDescription", "Desc"}},
         {{"AXTitle", kAXErrorFailure}},
         "Desc",
         ""},
        {"titre qui n'est pas un texte", {{"AXTitle", Nombre{4}}, {"AXDescription", "Desc"}}, {}, "Desc", ""},
        {"ni titre ni description", {}, {}, "", ""},
        {"titre ni coupé ni nettoyé", {{"AXTitle", long_}}, {}, long_, ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        neuf();
        Element e = zoneWeb();
        for (const auto& [nom, valeur] : c.attributs) bureau.fixer(e, nom, valeur);
        for (const auto& [nom, code] : c.pannes) bureau.echecAttribut(e, nom, code);
        etat.zones = {Zone{e, "AXWindow « W » › AXGroup"}};
        Lecture l = lireZones(true);
        ASSERT_EQ(l.cas, Lecture::Cas::lues);
        ASSERT_EQ(l.lues.size(), 1u);
        Json attendu = {{"titre", c.titre}, {"url", c.url}, {"chemin", "AXWindow « W » › AXGroup"}};
        EXPECT_EQ(l.lues[0].dump(), attendu.dump());
    }
}

TEST_F(LectureZones, IssueDeLaLecture) {
    using Panne = std::function<void(BureauSimule&, const std::vector<Element>&)>;
    struct Cas {
        const char* nom;
        bool sansZone;
        Panne panne;
        Lecture::Cas issue;
        std::vector<std::string> lignes;
        std::optional<std::string> erreurLecture;  // after the read; "avant" was there before
        uint64_t requetes;
    };
    const std::string expire = "lecture d'une zone web : kAXErrorCannotComplete (-25204)";
    const Cas cas[] = {
        {"aucune zone connue", true, {}, Lecture::Cas::lues, {}, std::nullopt, 0},
        {"trois zones lues", false, {}, Lecture::Cas::lues, {}, std::nullopt, 3},
        {"la troisième a disparu",
         false,
         [](BureauSimule& b, const auto& z) { b.detruire(z[2]); },
         Lecture::Cas::morte,
         {},
         "avant",
         3},
        {"-25202 pour un seul attribut",
         false,
         [](BureauSimule& b, const auto& z) { b.echecAttribut(z[1], "AXDescription", kAXErrorInvalidUIElement); },
         Lecture::Cas::morte,
         {},
         "avant",
         2},
        {"expiration sur la deuxième",
         false,
         [](BureauSimule& b, const auto& z) { b.echecRequete(z[1], kAXErrorCannotComplete); },
         Lecture::Cas::echec,
         {"erreur"},
         expire,
         2},
        {"autre code : pas de vérification de la confiance",
         false,
         [](BureauSimule& b, const auto& z) { b.echecRequete(z[0], kAXErrorFailure); },
         Lecture::Cas::echec,
         {"erreur"},
         "lecture d'une zone web : kAXErrorFailure (-25200)",
         1},
        {"accès désactivé : confiance vérifiée d'abord",
         false,
         [](BureauSimule& b, const auto& z) { b.echecRequete(z[0], kAXErrorAPIDisabled); },
         Lecture::Cas::echec,
         {"etat", "erreur"},
         "lecture d'une zone web : kAXErrorAPIDisabled (-25211)",
         1},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        neuf();
        std::vector<Element> z = troisZones();
        if (c.sansZone) etat.zones.clear();
        if (c.panne) c.panne(bureau, z);
        etat.confiance = true;
        bureau.fixerConfiance(false);
        etat.erreurLecture = "avant";
        nouvelles();
        bureau.remettreCompteurs();

        Lecture l = lireZones(true);
        EXPECT_EQ(l.cas, c.issue);
        EXPECT_EQ(etat.erreurLecture, c.erreurLecture);
        EXPECT_EQ(bureau.requetes(BureauSimule::Requete::valeursMultiples), c.requetes);
        auto lignes = nouvelles();
        ASSERT_EQ(types(lignes), c.lignes);
        if (!lignes.empty()) {
            EXPECT_EQ(lignes.back()["message"], *c.erreurLecture);
        }
        if (c.lignes.size() == 2) {
            EXPECT_EQ(lignes[0]["confiance"], false);
        }
        if (c.issue == Lecture::Cas::lues) {
            EXPECT_EQ(l.lues.size(), etat.zones.size());
            for (size_t i = 0; i < l.lues.size(); ++i) EXPECT_EQ(l.lues[i]["chemin"], "c" + std::to_string(i));
        } else {
            EXPECT_TRUE(l.lues.empty());
        }
        EXPECT_EQ(etat.zones.size(), c.sansZone ? 0u : 3u) << "the reading never changes the known zones";
    }
}

}  // namespace
}  // namespace tarmilo
