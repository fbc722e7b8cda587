// The real tarmilo binary's window listing where no X server answers: the error line, status 1,
// whatever follows "fenetres".
#include <gtest/gtest.h>

#include "process/processus.h"

namespace tarmilo::essai {
namespace {

constexpr Duree kDelai = 10s;
const std::string kLigneErreur =
    R"j({"type":"erreur","message":"CGWindowListCopyWindowInfo : aucune liste (pas de session graphique ?)"})j"
    "\n";

struct CasSansAffichage {
    std::vector<std::string> args;
    std::optional<std::string> affichage;  // DISPLAY, none to leave it unset
};

class FenetresSansAffichage : public ::testing::TestWithParam<CasSansAffichage> {};

TEST_P(FenetresSansAffichage, LigneDErreurEtStatut1) {
    Environnement env = sansSession();
    if (GetParam().affichage) env.fixer("DISPLAY", *GetParam().affichage);
    Processus p = lancerTarmilo(GetParam().args, env);
    auto fin = p.attendreFin(kDelai);
    ASSERT_TRUE(fin);
    EXPECT_EQ(*fin, (Fin{false, 1})) << decrire(*fin);
    EXPECT_EQ(p.sortieRestante(), kLigneErreur);
    EXPECT_EQ(p.erreur(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, FenetresSansAffichage,
                         ::testing::ValuesIn(std::vector<CasSansAffichage>{
                             {{"fenetres"}, std::nullopt},
                             // What follows the command is not read, not even as a faulty option.
                             {{"fenetres", "--whatever"}, std::nullopt},
                             {{"fenetres", "--bundle"}, std::nullopt},
                             {{"fenetres", "--intervalle", "0", "--pid-app", "x"}, std::nullopt},
                             {{"fenetres", "fenetres"}, std::nullopt},
                             // A display that does not exist, or a name that is no display.
                             {{"fenetres"}, ":4321"},
                             {{"fenetres"}, ""},
                             {{"fenetres", "--inspecter"}, "pas-un-affichage"},
                         }));

}  // namespace
}  // namespace tarmilo::essai
