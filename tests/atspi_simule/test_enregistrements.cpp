// Recordings of real applications (scripts/enregistrer) replayed through the Linux backend over
// the simulated bus: tarmilo's watch runs the cycles of each scene as they were recorded, every
// call the backend makes is answered from the recording, and the zones found at the end of each
// scene are those found when it was recorded. Each recording shows one way of its toolkit, which
// its test checks too.
#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bus_simule.h"
#include "enregistrement.h"
#include "frame/etat.h"
#include "platform/linux/plateforme_linux.h"
#include "tools/enregistrer/bus_enregistreur.h"
#include "tools/enregistrer/surveillance.h"

namespace tarmilo::linux_ {
namespace {

Json lireJson(const std::string& nom) {
    std::ifstream f(std::string(ENREGISTREMENTS) + "/" + nom + ".json");
    return Json::parse(f);
}

// The replay of recording `nom`: the platform over the simulated bus replaying it, and what the
// watch found at the end of each scene. The cycles of a scene run back to back: a recording lasts
// less than what the backend does by the clock waits (30 s), and its first pass, as the
// replay's, checks the whole tree. With `reenregistrer`, the replay is itself recorded, through
// the recorder's bus over the simulated one.
class Rejeu {
public:
    explicit Rejeu(const std::string& nom, bool reenregistrer = false) : fichier_(lireJson(nom)) {
        auto simule = std::make_unique<BusSimule>(enregistrementDe(fichier_));
        bus_ = simule.get();
        std::unique_ptr<Bus> bus = std::move(simule);
        BusEnregistreur* enregistreur = nullptr;
        if (reenregistrer) {
            bus = std::make_unique<BusEnregistreur>(std::move(bus));
            enregistreur = static_cast<BusEnregistreur*>(bus.get());
        }
        plateforme_ = std::make_unique<PlateformeLinux>(std::move(bus));
        installerPlateforme(plateforme_.get());
        {
            Surveillance surveillance(fichier_.at("pid").get<int32_t>());
            for (size_t k = 0; k < fichier_.at("scenes").size(); ++k) {
                const Json& scene = fichier_["scenes"][k];
                if (k > 0) bus_->sceneSuivante();
                if (enregistreur)
                    enregistreur->commencerScene(scene.at("nom"), scene.at("cycles"), scene.at("periode"));
                for (int i = 0; i < scene.at("cycles").get<int>(); ++i) {
                    if (enregistreur) enregistreur->commencerCycle();
                    surveillance.cycle();
                }
                zones_.push_back(surveillance.zones());
                if (enregistreur) enregistreur->finirScene(surveillance.zones());
            }
        }
        if (enregistreur) reenregistrement_ = enregistreur->enregistrement({{"format", 1}});
        reinitialiserEtat();
        installerPlateforme(nullptr);
    }

    const Json& fichier() const { return fichier_; }
    const Json& scene(size_t k) const { return fichier_["scenes"][k]; }
    // The zones the replay found at the end of scene `k`.
    const Json& zones(size_t k) const { return zones_[k]; }
    const BusSimule& bus() const { return *bus_; }
    // The replay's own recording, when it was recorded.
    const Json& reenregistrement() const { return reenregistrement_; }

private:
    Json fichier_;
    BusSimule* bus_ = nullptr;
    std::unique_ptr<PlateformeLinux> plateforme_;
    std::vector<Json> zones_;
    Json reenregistrement_;
};

// The URL of the only zone of `zones`; empty when there is not one alone.
std::string seule(const Json& zones) { return zones.size() == 1 ? zones[0].value("url", "") : ""; }
std::string seulTitre(const Json& zones) { return zones.size() == 1 ? zones[0].value("titre", "") : ""; }

// What a recording says of its elements, as a replay of scene `k` reads it.
class Recu {
public:
    explicit Recu(const Json& e) : e_(e) {}

    // The reply a replay of scene `k` gives to the calls `appel` accepts: the last one of the
    // latest scene up to `k` that recorded one; null for none.
    template <class F>
    const Json* derniere(size_t k, F&& appel) const {
        for (size_t i = k + 1; i-- > 0;) {
            const Json* trouvee = nullptr;
            for (const Json& r : e_["scenes"][i]["reponses"])
                if (appel(r)) trouvee = &r;
            if (trouvee) return trouvee;
        }
        return nullptr;
    }
    // The reply to `methode` of `chemin` in scene `k`.
    const Json* reponse(size_t k, const std::string& chemin, const std::string& methode) const {
        return derniere(
            k, [&](const Json& r) { return r.value("chemin", "") == chemin && r.value("methode", "") == methode; });
    }
    // The reply to the call `appel` names (its destination, path, interface, method and
    // arguments) in scene `k`.
    const Json* issue(size_t k, const Json& appel) const {
        return derniere(k, [&](const Json& r) {
            for (const char* cle : {"destination", "chemin", "interface", "methode", "arguments"})
                if (r.value(cle, "") != appel.value(cle, "")) return false;
            return true;
        });
    }
    // The element whose document attributes give address `url`.
    std::string document(const std::string& url) const {
        for (const Json& s : e_["scenes"])
            for (const Json& r : s["reponses"])
                if (r.value("methode", "") == "GetAttributes" &&
                    r.value("corps", "").find("'" + url + "'") != std::string::npos)
                    return r.value("chemin", "");
        return "";
    }
    // Whether `chemin` says it is shown in scene `k`.
    bool montre(size_t k, const std::string& chemin) const {
        const Json* r = reponse(k, chemin, "GetState");
        std::smatch m;
        const std::string corps = r ? r->value("corps", "") : "";
        return std::regex_search(corps, m, std::regex(R"(uint32 (\d+))")) &&
               (std::stoul(m[1]) & (1ul << ATSPI_STATE_SHOWING)) != 0;
    }
    // The parent `chemin`'s properties name in scene `k`.
    std::string parent(size_t k, const std::string& chemin) const {
        const Json* r = reponse(k, chemin, "GetAll");
        std::smatch m;
        const std::string corps = r ? r->value("corps", "") : "";
        return std::regex_search(corps, m, std::regex(R"('Parent': <\('[^']*', objectpath '([^']*)'\)>)")) ? m[1].str()
                                                                                                           : "";
    }
    // The children of `chemin` as scene `k` reads them (bus, path): GetChildren's, or with
    // `methode` GetChildAtIndex, the child at index 0.
    std::vector<std::pair<std::string, std::string>> enfants(size_t k, const std::string& chemin,
                                                             const char* methode = "GetChildren") const {
        std::vector<std::pair<std::string, std::string>> c;
        const Json* r = reponse(k, chemin, methode);
        const std::string corps = r ? r->value("corps", "") : "";
        const std::regex objet(R"(\('([^']*)', (?:objectpath )?'([^']*)'\))");
        for (auto m = std::sregex_iterator(corps.begin(), corps.end(), objet); m != std::sregex_iterator(); ++m)
            c.emplace_back((*m)[1].str(), (*m)[2].str());
        return c;
    }
    // Whether scene `k` has an event of kind `sorte` for `chemin`.
    bool dit(size_t k, const std::string& chemin, const std::string& sorte) const {
        for (const Json& v : e_["scenes"][k]["evenements"])
            if (v.value("chemin", "") == chemin && v.value("sorte", "") == sorte) return true;
        return false;
    }

private:
    const Json& e_;
};

class Enregistrements : public ::testing::TestWithParam<const char*> {};

// Every call made is answered from the recording, and each scene ends on the zones recorded. The
// recording ended before anything the backend does by the clock (30 s), as its replay does.
TEST_P(Enregistrements, LeRejeuTrouveCeQuiAEteTrouve) {
    Rejeu r(GetParam());
    const Json& derniere = r.fichier()["scenes"].back();
    EXPECT_LT(derniere.at("debut").get<double>() + derniere["cycles"].get<int>() * derniere["periode"].get<double>(),
              30.0);
    std::string nonEnregistres;
    for (const CleAppel& a : r.bus().appelsNonEnregistres())
        nonEnregistres += "\n  " + a.destination + " " + a.chemin + " " + a.methode + " " + a.arguments;
    EXPECT_EQ(r.bus().nonEnregistres(), 0u) << "not recorded:" << nonEnregistres;
    for (size_t k = 0; k < r.fichier()["scenes"].size(); ++k)
        EXPECT_EQ(r.zones(k), r.scene(k).at("zones")) << "scene " << r.scene(k)["nom"];
}

// Whether events `rejoues`, delivered in a replay, are `enregistres`, as recorded, but for their
// times and their order: an event the parts did not follow yet when its scene began (the
// announcements, in the first scene, before the first tick asks for them) is delivered once they
// do, after those they already followed.
bool memesEvenements(const Json& rejoues, const Json& enregistres) {
    const auto sans = [](const Json& evenements) {
        std::vector<std::string> v;
        for (const Json& e : evenements)
            v.push_back(e["emetteur"].get<std::string>() + e["chemin"].get<std::string>() + " " +
                        e["sorte"].get<std::string>());
        std::sort(v.begin(), v.end());
        return v;
    };
    return sans(rejoues) == sans(enregistres);
}

// The recorder keeps what the bus answered as the recording has it: recording a replay gives
// every call the outcome the replay gave it (its arguments printed as the calls' keys, its reply
// printed as the recording's), each scene's events as the replay delivered them, and its zones.
TEST_P(Enregistrements, EnregistrerUnRejeuRendLEnregistrement) {
    Rejeu r(GetParam(), true);
    const Json& re = r.reenregistrement();
    ASSERT_EQ(re["scenes"].size(), r.fichier()["scenes"].size());
    const Recu recu(r.fichier());
    size_t appels = 0;
    for (size_t k = 0; k < re["scenes"].size(); ++k) {
        const Json& scene = re["scenes"][k];
        EXPECT_EQ(scene["nom"], r.scene(k)["nom"]);
        EXPECT_EQ(scene["zones"], r.scene(k)["zones"]) << "scene " << scene["nom"];
        EXPECT_TRUE(memesEvenements(scene["evenements"], r.scene(k)["evenements"])) << "scene " << scene["nom"];
        for (const Json& x : scene["reponses"]) {
            ++appels;
            const Json* avant = recu.issue(k, x);
            ASSERT_TRUE(avant) << x.dump();
            for (const char* cle : {"code", "corps", "erreur"})
                EXPECT_EQ(x.value(cle, Json()), avant->value(cle, Json())) << x.dump();
        }
    }
    EXPECT_GT(appels, 0u);
}

INSTANTIATE_TEST_SUITE_P(Applications, Enregistrements,
                         ::testing::Values("chromium", "firefox", "epiphany", "falkon", "demo", "chromium-adresse",
                                           "demo-adresse"));

// Chromium shows the second tab's document where the first one's was, under the same parent,
// without telling that parent's children changed: the second alone is reported, then the first
// again once the second tab closed. After a navigation, the new document's address is reported,
// not the old one's, whose end the recording tells.
TEST(EnregistrementChromium, LOngletMontreEtLaNavigation) {
    Rejeu r("chromium");
    const Recu recu(r.fichier());
    const std::string premier = seule(r.scene(0)["zones"]), second = seule(r.scene(1)["zones"]),
                      suite = seule(r.scene(3)["zones"]);
    const std::string doc1 = recu.document(premier), doc2 = recu.document(second), doc3 = recu.document(suite);
    ASSERT_NE(doc1, "");
    ASSERT_NE(doc2, "");
    ASSERT_NE(doc3, "");
    const std::string place = recu.parent(0, doc1);
    EXPECT_NE(place, "");
    EXPECT_EQ(recu.parent(1, doc2), place);
    EXPECT_FALSE(recu.dit(1, place, "enfants"));
    EXPECT_EQ(seule(r.zones(1)), second);
    EXPECT_EQ(seule(r.zones(2)), premier);
    EXPECT_TRUE(recu.dit(3, doc1, "fin"));
    EXPECT_EQ(recu.parent(3, doc3), place);
    EXPECT_EQ(seule(r.zones(3)), suite);
    EXPECT_NE(suite, premier);
}

// Chromium tells a title its page's script sets as new names of the window the document lies in
// and of elements out of the document, none of the document itself; a new fragment or a path
// pushed to the history is told by no event, and the document keeps giving its first address.
TEST(EnregistrementChromiumAdresse, LeTitreParLaFenetreEtLAdresseInchangee) {
    Rejeu r("chromium-adresse");
    const Recu recu(r.fichier());
    const std::string url = seule(r.scene(0)["zones"]);
    const std::string doc = recu.document(url);
    ASSERT_NE(doc, "");
    bool porteurRenomme = false;
    for (std::string p = recu.parent(1, doc); !p.empty() && p != "/org/a11y/atspi/accessible/root";
         p = recu.parent(1, p))
        porteurRenomme = porteurRenomme || recu.dit(1, p, "nom");
    EXPECT_TRUE(porteurRenomme) << "an element holding the document renamed";
    EXPECT_FALSE(recu.dit(1, doc, "nom"));
    EXPECT_EQ(seulTitre(r.zones(1)), "Titre par script");
    for (size_t k : {2, 3}) {
        EXPECT_TRUE(r.scene(k)["evenements"].empty()) << "scene " << r.scene(k)["nom"];
        EXPECT_EQ(seule(r.zones(k)), url) << "scene " << r.scene(k)["nom"];
    }
}

// Firefox: as the second tab loads, the holder of the first tab's document loses the showing
// state, the document not yet; once the second tab shows, the first one's document stays in the
// tree, not shown. The second tab's page alone is then reported, and the first's again once the
// second tab closed.
TEST(EnregistrementFirefox, LePorteurCacheDAbordPuisLOngletCacheNEstPasSignale) {
    Rejeu r("firefox");
    const Recu recu(r.fichier());
    const std::string premier = seule(r.scene(0)["zones"]), second = seule(r.scene(2)["zones"]);
    const std::string doc1 = recu.document(premier);
    ASSERT_NE(doc1, "");
    ASSERT_NE(second, "");
    const std::string porteur = recu.parent(0, doc1);
    EXPECT_TRUE(recu.montre(0, porteur));
    EXPECT_FALSE(recu.montre(1, porteur));
    EXPECT_TRUE(recu.montre(1, doc1));
    EXPECT_FALSE(recu.montre(2, doc1));
    EXPECT_EQ(recu.reponse(2, doc1, "GetState")->value("code", -1), kAXErrorSuccess) << "still in the tree";
    EXPECT_EQ(seule(r.zones(0)), premier);
    EXPECT_EQ(seule(r.zones(2)), second);
    EXPECT_EQ(seule(r.zones(3)), premier);
}

// Epiphany: the second tab's page lives in a web process of its own, behind a socket that lists
// no child and gives the embedded tree's root at index 0, its filling untold; once the tab closed,
// its elements answer as gone, and the first tab's page alone is reported.
TEST(EnregistrementEpiphany, LaPriseRempliePuisLOngletFerme) {
    Rejeu r("epiphany");
    const Recu recu(r.fichier());
    bool prise = false;
    for (const Json& x : r.scene(1)["reponses"]) {
        const std::string chemin = x.value("chemin", "");
        if (x.value("methode", "") != "GetChildAtIndex" || !recu.enfants(1, chemin).empty()) continue;
        const auto racine = recu.enfants(1, chemin, "GetChildAtIndex");
        prise = prise || (racine.size() == 1 && racine[0].first != x.value("destination", "") &&
                          !recu.dit(1, chemin, "enfants"));
    }
    EXPECT_TRUE(prise) << "a socket filled untold in the recording";
    bool disparu = false;
    for (const Json& x : r.scene(2)["reponses"]) disparu = disparu || x.value("code", 0) == kAXErrorInvalidUIElement;
    EXPECT_TRUE(disparu) << "the closed tab's elements answer as gone in the recording";
    const std::string premier = seule(r.scene(0)["zones"]), second = seule(r.scene(1)["zones"]);
    ASSERT_NE(premier, "");
    ASSERT_NE(second, "");
    EXPECT_EQ(seule(r.zones(1)), second);
    EXPECT_EQ(seule(r.zones(2)), premier);
}

// Falkon's bridge has no Properties.GetAll: the replay never asks it. A tab is a page of a stack
// come or gone without a word, and the first tab's document still says it is shown while the
// second shows: the second tab's title alone is reported, then the first's again.
TEST(EnregistrementFalkon, SansGetAllEtLesOngletsEnPile) {
    Rejeu r("falkon");
    const Recu recu(r.fichier());
    EXPECT_EQ(r.bus().compte("GetAll"), 0u);
    std::string pile;
    for (const Json& x : r.scene(0)["reponses"])
        if (x.value("methode", "") == "GetRole" && x.value("corps", "") == "(uint32 30,)") pile = x.value("chemin", "");
    ASSERT_NE(pile, "") << "a stack of pages (layered pane) in the recording";
    EXPECT_EQ(recu.enfants(1, pile).size(), recu.enfants(0, pile).size() + 1);
    EXPECT_EQ(recu.enfants(2, pile).size(), recu.enfants(0, pile).size());
    for (size_t k : {1, 2}) EXPECT_FALSE(recu.dit(k, pile, "enfants"));
    std::string doc1;
    for (const Json& x : r.scene(0)["reponses"])
        if (x.value("methode", "") == "GetRole" && x.value("corps", "") == "(uint32 95,)") doc1 = x.value("chemin", "");
    ASSERT_NE(doc1, "");
    EXPECT_TRUE(recu.montre(1, doc1));
    EXPECT_EQ(seulTitre(r.zones(0)), "Premier onglet");
    EXPECT_EQ(seulTitre(r.zones(1)), "Second onglet");
    EXPECT_EQ(seulTitre(r.zones(2)), "Premier onglet");
}

// The demo moves to its next page by itself, then its page's script sets its title: both are
// reported.
TEST(EnregistrementDemo, NavigationPuisTitreDuScript) {
    Rejeu r("demo");
    EXPECT_NE(seule(r.zones(1)), seule(r.zones(0)));
    EXPECT_NE(seule(r.zones(1)), "");
    EXPECT_EQ(seulTitre(r.zones(2)), "Contact & accès");
}

// WebKitGTK tells neither a title its page's script sets nor a new fragment of the page's address:
// no event comes, and the document gives the new title, then the new address, when read.
TEST(EnregistrementDemoAdresse, NiLeTitreNiLeFragmentNeSontDits) {
    Rejeu r("demo-adresse");
    const std::string url = seule(r.scene(0)["zones"]);
    ASSERT_NE(url, "");
    for (size_t k : {1, 2}) EXPECT_TRUE(r.scene(k)["evenements"].empty()) << "scene " << r.scene(k)["nom"];
    EXPECT_EQ(seulTitre(r.zones(1)), "Titre par script");
    EXPECT_EQ(seule(r.zones(1)), url);
    EXPECT_EQ(seule(r.zones(2)), url + "#ancre");
}

}  // namespace
}  // namespace tarmilo::linux_
