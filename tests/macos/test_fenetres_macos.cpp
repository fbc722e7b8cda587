// The real tarmilo binary's window listing on a Mac, which needs no permission: one "fenetres"
// line that the protocol's schema accepts (every line read is checked against it), the windows
// on screen in it, status 0, whatever follows the command.
#include <gtest/gtest.h>

#include "process/processus.h"

namespace tarmilo::essai {
namespace {

class FenetresMac : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(FenetresMac, UneLigneDesFenetresEtStatut0) {
    Processus p = lancerTarmilo(GetParam());
    auto ligne = p.lireJson(10s);
    ASSERT_TRUE(ligne) << p.erreur();
    EXPECT_EQ(ligne->value("type", ""), "fenetres") << ligne->dump();
    // The menu bar is a window of the session.
    EXPECT_FALSE((*ligne)["fenetres"].empty()) << ligne->dump();
    for (const auto& f : (*ligne)["fenetres"]) {
        EXPECT_GT(f.value("pid", 0), 0) << f.dump();
        EXPECT_GE(f.value("w", -1), 0) << f.dump();
        EXPECT_GE(f.value("h", -1), 0) << f.dump();
    }
    auto fin = p.attendreFin(10s);
    ASSERT_TRUE(fin);
    EXPECT_EQ(*fin, kSortie0) << decrire(*fin);
    EXPECT_EQ(p.sortieRestante(), "");
    EXPECT_EQ(p.erreur(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, FenetresMac,
                         ::testing::Values(std::vector<std::string>{"fenetres"},
                                           std::vector<std::string>{"fenetres", "--bundle"},
                                           std::vector<std::string>{"fenetres", "--intervalle", "0"}));

}  // namespace
}  // namespace tarmilo::essai
