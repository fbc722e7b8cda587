// Element frames over the simulated desktop, and the two text forms of a rectangle.
#include <cmath>
#include <limits>

#include "bureau_test.h"
#include "output/nombres.h"
#include "panel/cadres.h"

namespace tarmilo {
namespace {

constexpr int32_t PID = 100;
using Cas = LectureCadre::Cas;

class Cadres : public BureauTest {
protected:
    Element app = lancer(PID);
    Element e = bureau.enfant(app, "AXButton");
};

TEST_F(Cadres, LectureDuCadre) {
    struct Ligne {
        const char* nom;
        std::function<void(BureauSimule&, const Element&)> preparer;
        Cas lecture;
        bool cadre;
    };
    const Ligne cas[] = {
        {"position et taille", [](BureauSimule&, const Element&) {}, Cas::cadre, true},
        {"taille non prise en charge",
         [](BureauSimule& b, const Element& e) { b.echecAttribut(e, "AXSize", kAXErrorAttributeUnsupported); },
         Cas::echec, false},
        {"élément détruit", [](BureauSimule& b, const Element& e) { b.detruire(e); }, Cas::morte, false},
        {"-25202 sur un seul attribut, lot réussi",
         [](BureauSimule& b, const Element& e) { b.echecAttribut(e, "AXPosition", kAXErrorInvalidUIElement); },
         Cas::morte, false},
        {"requête expirée", [](BureauSimule& b, const Element& e) { b.echecRequete(e, kAXErrorCannotComplete); },
         Cas::echec, false},
        {"position d'une autre sorte", [](BureauSimule& b, const Element& e) { b.fixer(e, "AXPosition", Nombre{3}); },
         Cas::echec, false},
        {"taille donnée comme un point",
         [](BureauSimule& b, const Element& e) {
             b.fixer(e, "AXSize", Point{1, 2});
         },
         Cas::echec, false},
        {"position absente", [](BureauSimule& b, const Element& e) { b.retirer(e, "AXPosition"); }, Cas::echec, false},
        {"lot qui ne rend rien", [](BureauSimule& b, const Element& e) { b.remplacerLot(e, std::nullopt); }, Cas::echec,
         false},
    };
    for (const Ligne& c : cas) {
        SCOPED_TRACE(c.nom);
        Element x = bureau.enfant(app, "AXButton");
        bureau.fixer(x, "AXPosition", Point{-10.5, 20});
        bureau.fixer(x, "AXSize", Taille{80, 24});
        c.preparer(bureau, x);
        bureau.remettreCompteurs();
        LectureCadre l = lireCadre(x);
        std::optional<Rect> r = cadre(x);
        EXPECT_EQ(l.cas, c.lecture);
        EXPECT_EQ(r.has_value(), c.cadre);
        EXPECT_EQ(bureau.requetes(), 2u) << "one batch each";
        if (c.cadre) {
            EXPECT_EQ(signatureRect(r), "-11,20,80,24");
            EXPECT_EQ(signatureRect(l.rect), "-11,20,80,24");
        }
    }
}

TEST(FormesDuRectangle, ArrondiEtTextes) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    struct Ligne {
        std::optional<Rect> r;
        const char* signature;
        Json json;
    };
    const Ligne cas[] = {
        {std::nullopt, "-", nullptr},
        {Rect{0, 0, 0, 0}, "0,0,0,0", {{"x", 0}, {"y", 0}, {"w", 0}, {"h", 0}}},
        {Rect{10.4, -3.5, 800, 600.5}, "10,-4,800,601", {{"x", 10}, {"y", -4}, {"w", 800}, {"h", 601}}},
        {Rect{2.5, -2.5, 0.4999, -0.5}, "3,-3,0,-1", {{"x", 3}, {"y", -3}, {"w", 0}, {"h", -1}}},
        {Rect{-1920, -1080, 1920, 1080},
         "-1920,-1080,1920,1080",
         {{"x", -1920}, {"y", -1080}, {"w", 1920}, {"h", 1080}}},
        // Not finite or beyond 64 bits: 0 for not-a-number, the nearest bound otherwise.
        {Rect{std::nan(""), INF, -INF, 1e300},
         "0,9223372036854775807,-9223372036854775808,9223372036854775807",
         {{"x", 0}, {"y", INT64_MAX}, {"w", INT64_MIN}, {"h", INT64_MAX}}},
    };
    for (const Ligne& c : cas) {
        SCOPED_TRACE(c.signature);
        EXPECT_EQ(signatureRect(c.r), c.signature);
        EXPECT_EQ(rectJSON(c.r), c.json);
        EXPECT_EQ(Json::parse(rectJSON(c.r).dump()), rectJSON(c.r));
    }
    // Rectangles that round alike are alike.
    EXPECT_EQ(signatureRect(Rect{1.2, 2.6, 3.49, 4.5}), signatureRect(Rect{0.5, 3.4, 2.5, 4.6}));
}

TEST(FormesDuRectangle, TroncatureVersZero) {
    const std::pair<double, int64_t> cas[] = {
        {640.9, 640},      {-20.5, -20},      {-3.7, -3},         {0.99, 0},
        {std::nan(""), 0}, {1e19, INT64_MAX}, {-1e19, INT64_MIN}, {9.2233720368547758e18, INT64_MAX}};
    for (auto [v, attendu] : cas) EXPECT_EQ(tronque(v), attendu) << v;
}

}  // namespace
}  // namespace tarmilo
