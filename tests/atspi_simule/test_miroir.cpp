// The mirror of the tree a full pass reads, over the simulated bus: what each pass asks of the
// applications, kept between passes by the followed trees' events, and each toolkit's ways of
// telling (or not telling) what changed.
#include <algorithm>

#include "sur_bus_simule.h"

namespace tarmilo::linux_ {
namespace {

using Miroir_ = SurBusSimule;

// A window holding panels p0..p(n-1), each holding two buttons.
std::vector<Objet> panneaux(BusSimule& bus, const Objet& fenetre, int n) {
    std::vector<Objet> p;
    for (int i = 0; i < n; ++i) {
        p.push_back(bus.ajouter(fenetre, element(ATSPI_ROLE_PANEL, "p" + std::to_string(i))));
        for (int b = 0; b < 2; ++b) bus.ajouter(p.back(), element(ATSPI_ROLE_PUSH_BUTTON, "b" + std::to_string(b)));
    }
    return p;
}

TEST_F(Miroir_, PasseTrouveLesZones) {
    const Appli a = lancer("Chromium");
    const std::vector<Objet> p = panneaux(bus, a.fenetre, 2);
    documentSous(p[1], "Accueil");
    const Passe passe1 = passe(a);
    EXPECT_EQ(passe1.erreur, std::nullopt);
    EXPECT_FALSE(passe1.lacunaire);
    EXPECT_EQ(titres(passe1), std::vector<std::string>{"Accueil"});
    EXPECT_EQ(libelles(passe1), (std::vector<std::string>{"Fenêtre", "p0", "p1"}));
}

}  // namespace
}  // namespace tarmilo::linux_
