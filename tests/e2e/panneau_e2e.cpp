// The tarmilo binary following the demo application's panel (--suivre-panneau) on a headless
// desktop: the retained window, the frames of the bar and the window against what the X server
// says of the demo's window, a moved window, windows over the bar (another application, the
// companion given with --pid-app, a dialog of the demo), the demo's end, and which application
// is in front. Each test runs in its own desktop session (see tests/CMakeLists.txt); the
// "e2e.wm." tests run the same ones with openbox managing the windows.
#include <signal.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/bureau_e2e.h"
#include "process/processus.h"

namespace tarmilo::essai {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The demo registers on the accessibility bus in a few seconds and a pass runs every 2 s with
// panel following.
constexpr Duree ARRIVEE_PANNEAU = 20s;
// A change on screen reaches the panel line within a few 100 ms ticks.
constexpr Duree REACTION = 5s;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool contient(const Rect& r) const { return r.x >= x && r.y >= y && r.x + r.w <= x + w && r.y + r.h <= y + h; }
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

std::ostream& operator<<(std::ostream& o, const Rect& r) {
    return o << "(" << r.x << ", " << r.y << ", " << r.w << " × " << r.h << ")";
}

std::optional<Rect> rectDe(const json& v) {
    if (!v.is_object()) return std::nullopt;
    return Rect{v.value("x", 0), v.value("y", 0), v.value("w", 0), v.value("h", 0)};
}

bool estPanneau(const json& l) { return l.is_object() && l.value("type", "") == "panneau"; }
bool present(const json& l) { return estPanneau(l) && l.value("present", false); }
bool couverte(const json& l) { return present(l) && l.value("occulte", false); }
bool decouverte(const json& l) { return present(l) && !l.value("occulte", true); }

// What the tests ask of the X server: the demo's windows, their place, moving them, and which
// one gets the input focus.
class Ecran {
public:
    Ecran() {
        connexion_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connexion_)) {
            ADD_FAILURE() << "no X display";
            return;
        }
        racine_ = xcb_setup_roots_iterator(xcb_get_setup(connexion_)).data->root;
        pidWm_ = atome("_NET_WM_PID");
        actif_ = atome("_NET_ACTIVE_WINDOW");
        controle_ = atome("_NET_SUPPORTING_WM_CHECK");
    }
    ~Ecran() { xcb_disconnect(connexion_); }
    Ecran(const Ecran&) = delete;
    Ecran& operator=(const Ecran&) = delete;

    // Whether a window manager runs (its check window on the root).
    bool gestionnaire() {
        auto r = propriete(racine_, controle_, XCB_ATOM_WINDOW);
        return r.has_value() && *r != 0;
    }

    // The largest viewable window of process `pid`, the window manager's frames looked into;
    // waits up to `delai` for it.
    std::optional<xcb_window_t> fenetreDe(pid_t pid, Duree delai = 15s) {
        const auto limite = std::chrono::steady_clock::now() + delai;
        do {
            xcb_window_t meilleure = 0;
            int surface = 0;
            chercher(racine_, pid, 2, meilleure, surface);
            if (meilleure) return meilleure;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < limite);
        return std::nullopt;
    }

    // The window's inside (no border, no decoration) in root coordinates.
    std::optional<Rect> geometrie(xcb_window_t f) {
        auto g = xcb_get_geometry_reply(connexion_, xcb_get_geometry(connexion_, f), nullptr);
        if (!g) return std::nullopt;
        auto t = xcb_translate_coordinates_reply(connexion_, xcb_translate_coordinates(connexion_, f, racine_, 0, 0),
                                                 nullptr);
        Rect r{t ? t->dst_x : 0, t ? t->dst_y : 0, g->width, g->height};
        const bool lu = t != nullptr;
        std::free(g);
        std::free(t);
        if (!lu) return std::nullopt;
        return r;
    }

    void deplacer(xcb_window_t f, int x, int y) {
        const uint32_t valeurs[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
        xcb_configure_window(connexion_, f, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, valeurs);
        xcb_flush(connexion_);
    }

    // Puts `f` in front: through the window manager when one runs (a pager's request), else by
    // raising it and giving it the input focus.
    void activer(xcb_window_t f) {
        if (gestionnaire()) {
            xcb_client_message_event_t m{};
            m.response_type = XCB_CLIENT_MESSAGE;
            m.format = 32;
            m.window = f;
            m.type = actif_;
            m.data.data32[0] = 2;  // source: a pager
            m.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(connexion_, 0, racine_,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&m));
        } else {
            const uint32_t dessus[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(connexion_, f, XCB_CONFIG_WINDOW_STACK_MODE, dessus);
            xcb_set_input_focus(connexion_, XCB_INPUT_FOCUS_POINTER_ROOT, f, XCB_CURRENT_TIME);
        }
        xcb_aux_sync();
    }

    // The input focus follows the pointer, which goes to (x, y).
    void focusSousLePointeur(int x, int y) {
        xcb_set_input_focus(connexion_, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
        xcb_warp_pointer(connexion_, XCB_NONE, racine_, 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
        xcb_aux_sync();
    }

private:
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(connexion_, xcb_get_input_focus(connexion_), nullptr)); }

    xcb_atom_t atome(const char* nom) {
        auto r = xcb_intern_atom_reply(connexion_, xcb_intern_atom(connexion_, 0, std::strlen(nom), nom), nullptr);
        xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    std::optional<uint32_t> propriete(xcb_window_t f, xcb_atom_t nom, xcb_atom_t type) {
        auto r = xcb_get_property_reply(connexion_, xcb_get_property(connexion_, 0, f, nom, type, 0, 1), nullptr);
        std::optional<uint32_t> v;
        if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
            v = *static_cast<uint32_t*>(xcb_get_property_value(r));
        std::free(r);
        return v;
    }

    void chercher(xcb_window_t parent, pid_t pid, int profondeur, xcb_window_t& meilleure, int& surface) {
        auto arbre = xcb_query_tree_reply(connexion_, xcb_query_tree(connexion_, parent), nullptr);
        if (!arbre) return;
        xcb_window_t* enfants = xcb_query_tree_children(arbre);
        for (int i = 0; i < xcb_query_tree_children_length(arbre); ++i) {
            const xcb_window_t f = enfants[i];
            auto a = xcb_get_window_attributes_reply(connexion_, xcb_get_window_attributes(connexion_, f), nullptr);
            const bool visible = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            if (!visible) continue;
            if (propriete(f, pidWm_, XCB_ATOM_CARDINAL) == static_cast<uint32_t>(pid)) {
                if (auto g = geometrie(f); g && g->w * g->h > surface) {
                    surface = g->w * g->h;
                    meilleure = f;
                }
            } else if (profondeur > 0) {
                chercher(f, pid, profondeur - 1, meilleure, surface);
            }
        }
        std::free(arbre);
    }

    xcb_connection_t* connexion_ = nullptr;
    xcb_window_t racine_ = 0;
    xcb_atom_t pidWm_ = 0, actif_ = 0, controle_ = 0;
};

// The demo followed by tarmilo; each test has its own copy of the demo's bundle.
class Panneau : public ::testing::Test {
protected:
    void SetUp() override {
        // The "e2e.wm." runs: the session must have its window manager.
        if (std::getenv("TARMILO_GESTIONNAIRE")) {
            ASSERT_TRUE(ecran_.gestionnaire()) << "no window manager runs";
        }
        executable_ = bundleDeLaDemo(dossier_.chemin(), identifiant_, {});
    }

    Programme demo() { return Programme(executable_, {"--sans-navigation"}, dossier_.chemin() / "demo.log"); }
    Processus tarmilo(std::vector<std::string> autres = {}) {
        std::vector<std::string> args{"--bundle", identifiant_, "--suivre-panneau"};
        args.insert(args.end(), autres.begin(), autres.end());
        return lancerTarmilo(args);
    }
    // The fixture's small window (400 × 200) with its centre at (cx, cy).
    Programme autreFenetre(int cx, int cy, const std::string& nom) {
        return Programme(ATSPI_FIXTURE,
                         {"--x", std::to_string(cx - 200), "--y", std::to_string(cy - 100), "--titre", nom},
                         dossier_.chemin() / (nom + ".log"));
    }

    // The panel as the last "panneau" line read from `t` says it, when it satisfies
    // `predicat`; else the first later "panneau" line that does. Lines are written only on
    // change: a state already reported is not written again.
    template <class Predicat>
    json attendrePanneau(Processus& t, Predicat predicat, Duree delai, const std::string& quoi) {
        json& dernier = derniers_[t.pid()];
        if (estPanneau(dernier) && predicat(dernier)) return dernier;
        std::vector<json> sautees;
        auto l = t.attendre(
            [&](const json& l) {
                if (!estPanneau(l)) return false;
                dernier = l;
                return predicat(l);
            },
            delai, &sautees);
        EXPECT_TRUE(l) << "no panel line " << quoi << " after " << json(sautees).dump()
                       << "; unread: " << t.sortieRestante();
        return l.value_or(json::object());
    }
    // The first line that reports the panel present with both frames.
    json attendrePresent(Processus& t) {
        return attendrePanneau(
            t, [](const json& l) { return present(l) && l["barre"].is_object() && l["fenetre"].is_object(); },
            ARRIVEE_PANNEAU, "present with its bar and window");
    }
    // The demo's window as the X server has it, and the panel line that agrees with it: the
    // window frame holds the inside of the X window (a window manager adds its decoration
    // around), and the bar lies in the inside at the panel's border.
    json attendreCadresDe(Processus& t, xcb_window_t fenetre, Rect* interieur = nullptr) {
        std::optional<Rect> x;
        json l = attendrePanneau(
            t,
            [&](const json& l) {
                x = ecran_.geometrie(fenetre);
                auto b = rectDe(l["barre"]), f = rectDe(l["fenetre"]);
                return present(l) && x && b && f && f->contient(*x) && f->w - x->w <= 40 && f->h - x->h <= 80 &&
                       b->x == x->x + BORD_PANNEAU && b->y == x->y + BORD_PANNEAU;
            },
            ARRIVEE_PANNEAU, "with the frames of the X window");
        if (interieur && x) *interieur = *x;
        return l;
    }

    // The panel's border around the address bar, in the demo.
    static constexpr int BORD_PANNEAU = 6;

    Ecran ecran_;
    std::map<pid_t, json> derniers_;  // the last panel line of each tarmilo
    DossierTemporaire dossier_;
    const std::string identifiant_ = identifiantUnique("panneau");
    fs::path executable_;
};

TEST_F(Panneau, FenetreRetenueEtCadresCommeLesPlaceGtk) {
    Programme app = demo();
    Processus t = tarmilo();
    auto info = t.attendre(
        [](const json& l) {
            return l.value("type", "") == "info" &&
                   l.value("message", "").rfind("panneau : barre d'adresse trouvée ; fenêtre retenue : ", 0) == 0;
        },
        ARRIVEE_PANNEAU);
    ASSERT_TRUE(info) << "no info line on the panel's window; unread: " << t.sortieRestante();
    const std::string message = info->value("message", "");
    // The entry's parents: the panel's row, the column, then the window.
    EXPECT_EQ(message,
              "panneau : barre d'adresse trouvée ; fenêtre retenue : premier AXLayoutArea/AXWindow ; "
              "ancêtres : AXGroup › AXGroup › AXWindow/AXStandardWindow « Démo tarmilo »");

    auto fenetre = ecran_.fenetreDe(app.pid());
    ASSERT_TRUE(fenetre) << "no X window of the demo";
    Rect x;
    json l = attendreCadresDe(t, *fenetre, &x);
    ASSERT_TRUE(present(l));
    EXPECT_EQ(l.value("pid", -1), app.pid());
    const Rect barre = *rectDe(l["barre"]);
    // The entry fills the panel's row but for the two buttons, and has the height of one line.
    EXPECT_GT(barre.w, x.w / 2) << barre;
    EXPECT_LT(barre.w, x.w - 2 * BORD_PANNEAU) << barre;
    EXPECT_GE(barre.h, 16) << barre;
    EXPECT_LE(barre.h, 60) << barre;
}

TEST_F(Panneau, FenetreDeplaceeDonneUneNouvelleLigne) {
    Programme app = demo();
    Processus t = tarmilo();
    auto fenetre = ecran_.fenetreDe(app.pid());
    ASSERT_TRUE(fenetre);
    Rect avant;
    json l = attendreCadresDe(t, *fenetre, &avant);
    ASSERT_TRUE(present(l));
    const Rect barreAvant = *rectDe(l["barre"]);

    ecran_.deplacer(*fenetre, avant.x + 130, avant.y + 90);
    // A window manager moves the window when it gets to the request.
    for (int i = 0; i < 50 && ecran_.geometrie(*fenetre).value_or(avant).x == avant.x; ++i)
        std::this_thread::sleep_for(100ms);
    Rect apres;
    l = attendreCadresDe(t, *fenetre, &apres);
    ASSERT_TRUE(present(l));
    EXPECT_NE(apres.x, avant.x) << "the window did not move";
    const Rect barre = *rectDe(l["barre"]);
    EXPECT_EQ(barre.x - barreAvant.x, apres.x - avant.x);
    EXPECT_EQ(barre.y - barreAvant.y, apres.y - avant.y);
    EXPECT_EQ(barre.w, barreAvant.w);
    EXPECT_EQ(barre.h, barreAvant.h);
}

// Something over the centre of the bar, then gone: "occulte" goes true, then false again.
TEST_F(Panneau, AutreApplicationSurLaBarrePuisFermee) {
    Programme app = demo();
    Processus t = tarmilo();
    json l = attendrePresent(t);
    ASSERT_TRUE(present(l));
    ASSERT_FALSE(l.value("occulte", true)) << l.dump();
    const Rect barre = *rectDe(l["barre"]);
    {
        Programme autre = autreFenetre(barre.cx(), barre.cy(), "Par-dessus");
        attendrePanneau(t, couverte, ARRIVEE_PANNEAU, "covered by the other application");
    }
    attendrePanneau(t, decouverte, REACTION, "uncovered once the other application ended");
}

// Windows over the bar whose properties lie (a title of 4 MB, a process given in 3 bytes, in no
// number, in 1000), under a window manager's lists naming 5000 windows that do not exist: the
// panel stays followed, and a real window over the bar afterwards is seen covering it.
TEST_F(Panneau, FenetresMenteusesSurLaBarre) {
    Programme app = demo();
    Processus t = tarmilo();
    json l = attendrePresent(t);
    ASSERT_TRUE(present(l));
    const Rect barre = *rectDe(l["barre"]);
    const std::string ici = std::to_string(barre.cx() - 100) + "," + std::to_string(barre.cy() - 50) + ",200,100,";
    {
        Processus menteuses(FENETRES_X,
                            {"--liste-fantome", ici + "titre-enorme,pid-8", ici + "pid-vide", ici + "pid-long"});
        ASSERT_TRUE(menteuses.lireLigne(10s)) << "fenetres_x did not start: " << menteuses.erreur();
        const auto perdu = t.attendre([](const json& l) { return estPanneau(l) && !present(l); }, 5s);
        EXPECT_FALSE(perdu) << "the panel was lost: " << perdu->dump();
    }
    {
        Programme autre = autreFenetre(barre.cx(), barre.cy(), "Par-dessus");
        attendrePanneau(t, couverte, ARRIVEE_PANNEAU, "covered by the other application");
    }
    t.fermerEntree();
    auto fin = t.attendreFin(5s);
    ASSERT_TRUE(fin);
    EXPECT_EQ(*fin, kSortie0) << decrire(*fin);
}

// The companion given with --pid-app over the bar never covers it, where any other process
// does: two tarmilo, one told of the companion, watch the same demo under the same window.
TEST_F(Panneau, LeCompagnonNeCouvrePasLaBarre) {
    Programme app = demo();
    Processus sans = tarmilo();
    json l = attendrePresent(sans);
    ASSERT_TRUE(present(l));
    const Rect barre = *rectDe(l["barre"]);
    Programme compagnon = autreFenetre(barre.cx(), barre.cy(), "Compagnon");
    attendrePanneau(sans, couverte, ARRIVEE_PANNEAU, "covered by the window");

    Processus avec = tarmilo({"--pid-app", std::to_string(compagnon.pid())});
    l = attendrePresent(avec);
    EXPECT_FALSE(l.value("occulte", true)) << l.dump();
    EXPECT_FALSE(avec.attendre([](const json& l) { return estPanneau(l) && l.value("occulte", false); }, 3s))
        << "the companion covered the bar";
}

TEST_F(Panneau, DialogueDeLaDemoSurLaBarre) {
    Programme app = demo();
    Processus t = tarmilo();
    json l = attendrePresent(t);
    ASSERT_TRUE(present(l));
    ASSERT_FALSE(l.value("occulte", true)) << l.dump();
    ::kill(app.pid(), SIGUSR1);
    attendrePanneau(t, couverte, REACTION, "covered by the demo's dialog");
    ::kill(app.pid(), SIGUSR1);
    attendrePanneau(t, decouverte, REACTION, "uncovered once the dialog closed");
}

TEST_F(Panneau, DemoTueeDonneAbsentPuisSilence) {
    Programme app = demo();
    Processus t = tarmilo();
    ASSERT_TRUE(present(attendrePresent(t)));
    app.tuer();
    json l = attendrePanneau(
        t, [](const json& l) { return !l.value("present", true); }, REACTION, "absent");
    EXPECT_EQ(l.dump(), R"({"barre":null,"fenetre":null,"occulte":false,"pid":null,"premierPlan":false,)"
                        R"("present":false,"type":"panneau"})");
    std::vector<json> lignes;
    EXPECT_FALSE(t.attendre(estPanneau, 4s, &lignes)) << "a panel line after the absent one";
    EXPECT_TRUE(t.encoreEnVieApres(0s));
}

// Another application put in front makes "premierPlan" false; the demo put back in front
// makes it true. With a window manager the request goes through _NET_ACTIVE_WINDOW, without
// one through the input focus.
TEST_F(Panneau, PremierPlanSuitLApplicationActive) {
    Programme app = demo();
    Processus t = tarmilo();
    auto fenetre = ecran_.fenetreDe(app.pid());
    ASSERT_TRUE(fenetre);
    json l = attendrePresent(t);
    ASSERT_TRUE(present(l));
    const auto devant = [](bool attendu) {
        return [attendu](const json& l) { return present(l) && l.value("premierPlan", !attendu) == attendu; };
    };
    ecran_.activer(*fenetre);
    attendrePanneau(t, devant(true), REACTION, "with the demo in front");

    // Away from the demo's window, so that only the frontmost state changes.
    Programme autre = autreFenetre(1280 - 210, 1024 - 110, "Ailleurs");
    auto fenetreAutre = ecran_.fenetreDe(autre.pid());
    ASSERT_TRUE(fenetreAutre);
    ecran_.activer(*fenetreAutre);
    l = attendrePanneau(t, devant(false), REACTION, "with another application in front");
    EXPECT_FALSE(l.value("occulte", true)) << l.dump();
    ecran_.activer(*fenetre);
    attendrePanneau(t, devant(true), REACTION, "with the demo in front again");
}

// Without a window manager the focus is often left to the pointer (PointerRoot): the
// application in front is then the one whose window lies under the pointer.
TEST_F(Panneau, SansGestionnaireLePremierPlanSuitLePointeur) {
    if (ecran_.gestionnaire()) GTEST_SKIP() << "a window manager decides the active window";
    Programme app = demo();
    Processus t = tarmilo();
    auto fenetre = ecran_.fenetreDe(app.pid());
    ASSERT_TRUE(fenetre);
    json l = attendrePresent(t);
    ASSERT_TRUE(present(l));
    Programme autre = autreFenetre(1280 - 210, 1024 - 110, "Ailleurs");
    auto fenetreAutre = ecran_.fenetreDe(autre.pid());
    ASSERT_TRUE(fenetreAutre);
    auto geoDemo = ecran_.geometrie(*fenetre), geoAutre = ecran_.geometrie(*fenetreAutre);
    ASSERT_TRUE(geoDemo && geoAutre);
    const std::vector<std::pair<Rect, bool>> cas{{*geoAutre, false}, {*geoDemo, true}, {*geoAutre, false}};
    for (const auto& [sous, devant] : cas) {
        ecran_.focusSousLePointeur(sous.cx(), sous.cy());
        const bool attendu = devant;  // a copy the lambda can capture
        attendrePanneau(
            t, [attendu](const json& l) { return present(l) && l.value("premierPlan", !attendu) == attendu; }, REACTION,
            attendu ? "with the pointer on the demo" : "with the pointer elsewhere");
    }
}

}  // namespace
}  // namespace tarmilo::essai
