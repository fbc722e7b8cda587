// `tarmilo fenetres` on a headless desktop: windows of known geometry, opacity, owner and type
// made by the fenetres_x fixture, listed front first, without a window manager and under
// openbox (which frames them).
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "process/processus.h"

namespace tarmilo::essai {
namespace {

using nlohmann::json;

constexpr Duree kDelai = 10s;

struct Liberer {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reponse = std::unique_ptr<T, Liberer>;

// The test's own view of the X server, to check what tarmilo says by other means.
class X {
public:
    X() : c_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c_)) throw std::runtime_error("no X display");
        racine_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~X() { xcb_disconnect(c_); }

    // Whether an EWMH window manager announces itself on the root window.
    bool gestionnaire() {
        const char nom[] = "_NET_SUPPORTING_WM_CHECK";
        Reponse<xcb_intern_atom_reply_t> a(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 1, sizeof nom - 1, nom), nullptr));
        if (!a || !a->atom) return false;
        Reponse<xcb_get_property_reply_t> p(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, racine_, a->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
        return p && xcb_get_property_value_length(p.get()) == 4;
    }

    // The outer edges of the root's child that holds `fenetre` (its frame under a reparenting
    // window manager, the window itself without one): x, y, width, height.
    std::array<int64_t, 4> bornesDuHaut(xcb_window_t fenetre) {
        for (;;) {
            Reponse<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c_, xcb_query_tree(c_, fenetre), nullptr));
            if (!t) throw std::runtime_error("window gone");
            if (t->parent == racine_) break;
            fenetre = t->parent;
        }
        Reponse<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, fenetre), nullptr));
        const int64_t b = 2 * g->border_width;
        return {g->x, g->y, g->width + b, g->height + b};
    }

private:
    xcb_connection_t* c_;
    xcb_window_t racine_ = 0;
};

// The fixture's windows, once they are all mapped.
struct Fixture {
    std::unique_ptr<Processus> processus;
    std::vector<int64_t> ids;  // in the order of the arguments
};

Fixture lancerFixture(const std::vector<std::string>& args) {
    Fixture f{std::make_unique<Processus>(FENETRES_X, args), {}};
    auto ligne = f.processus->lireLigne(kDelai);
    if (!ligne) throw std::runtime_error("fenetres_x did not start: " + f.processus->erreur());
    std::istringstream mots(*ligne);
    std::string pret;
    mots >> pret;
    if (pret != "pret") throw std::runtime_error("fenetres_x: " + *ligne);
    for (int64_t id; mots >> id;) f.ids.push_back(id);
    return f;
}

// One run of `tarmilo fenetres`: its line, after checking that it ends with status 0.
json lister() {
    Processus p = lancerTarmilo({"fenetres"});
    auto fin = p.attendreFin(kDelai);
    EXPECT_TRUE(fin);
    if (fin) {
        EXPECT_EQ(*fin, kSortie0) << decrire(*fin) << p.erreur();
    }
    std::string sortie = p.sortieRestante();
    EXPECT_EQ(std::count(sortie.begin(), sortie.end(), '\n'), 1) << sortie;
    json ligne = json::parse(sortie);
    EXPECT_EQ(ligne.at("type"), "fenetres");
    EXPECT_EQ(ligne.at("version"), "1");
    EXPECT_TRUE(ligne.at("ms").is_number_integer());
    EXPECT_GE(ligne.at("ms").get<int64_t>(), 0);
    return ligne;
}

std::vector<int64_t> numeros(const json& fenetres) {
    std::vector<int64_t> n;
    for (const json& f : fenetres) n.push_back(f.at("numero").get<int64_t>());
    return n;
}

// A window record as the fixture set it.
json record(int64_t pid, const std::string& app, int64_t numero, int64_t couche, double alpha,
            std::array<int64_t, 4> bornes) {
    return {{"pid", pid},     {"app", app},     {"numero", numero}, {"couche", couche}, {"alpha", alpha},
            {"x", bornes[0]}, {"y", bornes[1]}, {"w", bornes[2]},   {"h", bornes[3]}};
}

const std::string kNomHostile = "a\"b\\c\n\x01\xc3\xa9";  // 9 bytes, valid UTF-8

TEST(Fenetres, SansGestionnaireChaqueFenetreCommeElleEstPosee) {
    X x;
    ASSERT_FALSE(x.gestionnaire());
    Fixture f = lancerFixture({"--nom", kNomHostile,
                               "10,20,200,100",                                       // 0
                               "300,40,150,150,opacite=0x80000000,bord=3",            // 1
                               "-50,500,100,100,sans-pid",                            // 2: pid from the X server
                               "0,0,1280,1024,type=DESKTOP",                          // 3: desktop, left out
                               "5,5,50,50,cachee",                                    // 4: never mapped
                               "2000,10,10,10",                                       // 5: off the screen
                               "400,400,60,60,opacite-chaine,pid-16,type=DOCK",       // 6: ill-typed properties
                               "500,500,60,60,etat=ABOVE",                            // 7
                               "600,100,40,40,opacite=0x40000000,type=POPUP_MENU"});  // 8
    const int64_t pid = f.processus->pid();
    const auto& id = f.ids;
    const json attendu = json::array({
        record(pid, kNomHostile, id[8], 101, 0.25, {600, 100, 40, 40}),
        record(pid, kNomHostile, id[7], 3, 1.0, {500, 500, 60, 60}),
        record(pid, kNomHostile, id[6], 20, 1.0, {400, 400, 60, 60}),
        record(pid, kNomHostile, id[2], 0, 1.0, {-50, 500, 100, 100}),
        record(pid, kNomHostile, id[1], 0, 0.5, {300, 40, 156, 156}),
        record(pid, kNomHostile, id[0], 0, 1.0, {10, 20, 200, 100}),
    });
    const json ligne = lister();
    EXPECT_EQ(ligne.at("fenetres"), attendu);
}

TEST(Fenetres, AvecOpenboxLesCadresDevantDAbord) {
    X x;
    Processus openbox("/usr/bin/openbox", {"--sm-disable"});
    for (int i = 0; i < 500 && !x.gestionnaire(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(x.gestionnaire()) << openbox.erreur();
    Fixture f = lancerFixture({"10,20,200,100", "300,40,150,150,opacite=0x80000000,bord=3", "-50,500,100,100,sans-pid",
                               "0,0,1280,1024,type=DESKTOP", "600,600,80,60,etat=ABOVE"});
    const json ligne = lister();
    const json& fenetres = ligne.at("fenetres");
    const auto& id = f.ids;
    // Front first: the window kept above, then the others from the last mapped.
    ASSERT_EQ(numeros(fenetres), (std::vector<int64_t>{id[4], id[2], id[1], id[0]}));
    const int64_t pid = f.processus->pid();
    const std::array<std::array<int64_t, 4>, 5> poses = {
        {{10, 20, 200, 100}, {300, 40, 150, 150}, {-50, 500, 100, 100}, {}, {600, 600, 80, 60}}};
    for (const json& r : fenetres) {
        const size_t i = std::find(id.begin(), id.end(), r.at("numero").get<int64_t>()) - id.begin();
        SCOPED_TRACE(i);
        const std::array<int64_t, 4> cadre = x.bornesDuHaut(static_cast<xcb_window_t>(id[i]));
        EXPECT_EQ(r, record(pid, "fenetres_x", id[i], i == 4 ? 3 : 0, i == 1 ? 0.5 : 1.0, cadre));
        // The frame is where the window asked to be, and larger than it: the title bar.
        EXPECT_EQ(cadre[0], poses[i][0]);
        EXPECT_EQ(cadre[1], poses[i][1]);
        EXPECT_GT(cadre[3], poses[i][3]);
        EXPECT_GE(cadre[2], poses[i][2]);
    }
}

// A window manager announced whose lists name 5000 windows that do not exist among the real
// ones, and windows whose properties lie (a title of 4 MB, a process given in 3 bytes, in no
// item, in 1000 items): the real windows are listed in the list's order, each with the process
// the X server knows, within the listing's bounds.
TEST(Fenetres, ProprietesEtListeMenteuses) {
    Fixture f = lancerFixture({"--liste-fantome", "10,20,200,100,titre-enorme", "300,40,150,150,pid-8",
                               "600,100,40,40,pid-vide", "700,300,50,50,pid-long"});
    const int64_t pid = f.processus->pid();
    const auto& id = f.ids;
    const json ligne = lister();
    EXPECT_EQ(ligne.at("fenetres"), json::array({
                                        record(pid, "fenetres_x", id[3], 0, 1.0, {700, 300, 50, 50}),
                                        record(pid, "fenetres_x", id[2], 0, 1.0, {600, 100, 40, 40}),
                                        record(pid, "fenetres_x", id[1], 0, 1.0, {300, 40, 150, 150}),
                                        record(pid, "fenetres_x", id[0], 0, 1.0, {10, 20, 200, 100}),
                                    }));
}

TEST(Fenetres, FenetresQuiDisparaissentPendantLaListe) {
    Fixture f = lancerFixture({"--agiter", "10,20,200,100"});
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const json ligne = lister();
        const json& fenetres = ligne.at("fenetres");
        ASSERT_TRUE(fenetres.is_array());
        // The still window is always there, and no record lacks a member.
        EXPECT_NE(std::find(numeros(fenetres).begin(), numeros(fenetres).end(), f.ids[0]), numeros(fenetres).end());
        for (const json& r : fenetres) EXPECT_EQ(r.size(), 9u) << r;
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
}  // namespace tarmilo::essai
