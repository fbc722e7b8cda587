// The Linux accessibility backend against real GTK windows on a headless desktop.
// Run under scripts/session-headless (ctest does it): the fixture windows come from
// tests/e2e/fixtures/atspi_fixture.c.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "access/lecture.h"
#include "access/plateforme.h"
#include "platform/linux/atspi_bus_dbus.h"
#include "platform/linux/plateforme_linux.h"
#include "zones/passe_complete.h"

extern char** environ;

namespace tarmilo {
namespace {

using namespace std::chrono_literals;

// Polls `condition` for up to `delai`.
bool attendre(const std::function<bool()>& condition, std::chrono::seconds delai = 15s) {
    for (auto fin = std::chrono::steady_clock::now() + delai; std::chrono::steady_clock::now() < fin;) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

// One fixture window, started with the given arguments and killed (and reaped) at the end.
class Fenetre {
public:
    explicit Fenetre(std::vector<std::string> args, const char* executable = ATSPI_FIXTURE) {
        args.insert(args.begin(), executable);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int tube[2];
        EXPECT_EQ(pipe(tube), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, tube[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, tube[0]);
        EXPECT_EQ(posix_spawn(&pid_, executable, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(tube[1]);
        pollfd p{tube[0], POLLIN, 0};
        char tampon[16] = {};
        EXPECT_EQ(poll(&p, 1, 30000), 1) << "the fixture did not start";
        EXPECT_GT(read(tube[0], tampon, sizeof tampon - 1), 0);
        // Kept open: helpers the fixture started (a web engine's processes) write to it too.
        sortie_ = tube[0];
    }
    ~Fenetre() { tuer(); }
    void tuer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGCONT);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        close(sortie_);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int sortie_ = -1;
};

const ValeurOpt& valeur(const LectureAttributs& l, size_t i) { return l.valeurs.at(i); }

std::vector<Element> enfants(const Element& e) {
    std::vector<Element> v;
    auto l = lireAttributs(e, {"AXChildren"});
    if (const Tableau* t = l.valeurs[0] ? l.valeurs[0]->tableau() : nullptr)
        for (const Valeur& x : *t)
            if (auto el = x.si<Element>()) v.push_back(*el);
    return v;
}

// The first element below `racine` (depth first) with this role and, when given, this title.
Element trouver(const Element& racine, const std::string& role, const std::string& titre = "") {
    auto l = lireAttributs(racine, {"AXRole", "AXTitle"});
    if (texte(l.valeurs[0]) == role && (titre.empty() || texte(l.valeurs[1]) == titre)) return racine;
    for (const Element& e : enfants(racine))
        if (Element trouve = trouver(e, role, titre)) return trouve;
    return nullptr;
}

// A value as text, for comparing the answers of two reads (elements are left out).
std::string decrire(const ValeurOpt& v) {
    if (!v) return "aucune";
    if (auto p = v->si<Point>()) return "point " + std::to_string(p->x) + " " + std::to_string(p->y);
    if (auto t = v->si<Taille>()) return "taille " + std::to_string(t->largeur) + " " + std::to_string(t->hauteur);
    if (auto b = v->si<bool>()) return *b ? "vrai" : "faux";
    if (auto e = v->si<ErreurAX>()) return "erreur " + std::to_string(e->code);
    if (auto u = v->si<Url>()) return "url " + u->absolue;
    if (v->tableau()) return "tableau " + std::to_string(v->tableau()->size());
    return "texte " + texte(v);
}

std::string decrire(const LectureAttributs& l) {
    std::string d = "erreur " + std::to_string(l.erreur);
    for (size_t i = 0; i < l.valeurs.size(); ++i)
        d += " | " + decrire(l.valeurs[i]) + " (" + std::to_string(l.erreurs.at(i)) + ")";
    return d;
}

Rect cadre(const Element& e) {
    auto l = lireAttributs(e, {"AXPosition", "AXSize"});
    EXPECT_EQ(l.erreur, kAXErrorSuccess);
    auto p = valeur(l, 0) ? valeur(l, 0)->si<Point>() : nullptr;
    auto t = valeur(l, 1) ? valeur(l, 1)->si<Taille>() : nullptr;
    EXPECT_TRUE(p && t);
    return p && t ? Rect{p->x, p->y, t->largeur, t->hauteur} : Rect{};
}

class Atspi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("AT_SPI_BUS_ADDRESS"), nullptr) << "run under scripts/session-headless";
        installerPlateforme(p_.get());
        ASSERT_TRUE(attendre([&] { return p_->processusDeConfiance(); }));
    }
    Element application(const Fenetre& f) {
        Element app = p_->creerElementApplication(f.pid());
        p_->fixerDelaiMessages(app, 0.2f);
        EXPECT_TRUE(attendre([&] { return !enfants(app).empty(); })) << "the fixture is not on the bus";
        return app;
    }
    // What `lectures` gives when it runs within a pass of `app` (under `politique`, by default
    // the core's): its reads are then served from what the backend read of the tree.
    bool dansUnePasse(const Element& app, const std::function<bool()>& lectures,
                      std::optional<PolitiqueDePasse> politique = std::nullopt) {
        p_->commencerPasse(politique ? *politique : politiqueDePasse(app));
        const bool resultat = lectures();
        p_->finirPasse();
        return resultat;
    }
    // The round trips the backend made on the bus so far.
    uint64_t allersRetours() const { return p_->allersRetours(); }
    std::unique_ptr<linux_::PlateformeLinux> p_ =
        std::make_unique<linux_::PlateformeLinux>(std::make_unique<linux_::BusAccessibilite>());
};

TEST_F(Atspi, RolesTitresEtEnfantsDuFixture) {
    Fenetre f({"--titre", "Fixture « un »"});
    Element app = application(f);
    struct Cas {
        std::string role, titre;
    };
    for (const Cas& c : std::vector<Cas>{{"AXApplication", ""},
                                         {"AXWindow", "Fixture « un »"},
                                         {"AXTextField", ""},
                                         {"AXButton", "Capturer"},
                                         {"AXButton", "≡ statut"},
                                         {"AXStaticText", "Étiquette initiale"}})
        EXPECT_TRUE(trouver(app, c.role, c.titre)) << c.role << " « " << c.titre << " »";

    auto l = lireAttributs(app, {"AXRole", "AXNomInconnu", "AXChildren", "AXURL"});
    ASSERT_EQ(l.erreur, kAXErrorSuccess);
    EXPECT_EQ(texte(valeur(l, 0)), "AXApplication");
    EXPECT_EQ(l.erreurs[1], kAXErrorAttributeUnsupported);
    EXPECT_EQ(l.erreurs[2], kAXErrorSuccess);
    EXPECT_EQ(l.erreurs[3], kAXErrorAttributeUnsupported);  // not a document
    ValeurOpt fenetres;
    ASSERT_EQ(p_->copierValeur(app, "AXWindows", fenetres), kAXErrorSuccess);
    ASSERT_EQ(fenetres->tableau()->size(), 1u);
    EXPECT_TRUE(memeElement(*fenetres->tableau()->at(0).si<Element>(), enfants(app).at(0)));
    ValeurOpt sousRole;
    EXPECT_EQ(p_->copierValeur(enfants(app).at(0), "AXSubrole", sousRole), kAXErrorSuccess);
    EXPECT_EQ(texte(sousRole), "AXStandardWindow");
}

TEST_F(Atspi, IdentiteParBusEtChemin) {
    Fenetre f({});
    Element app = application(f);
    Element bouton = trouver(app, "AXButton", "Capturer");
    Element encore = trouver(app, "AXButton", "Capturer");
    ASSERT_TRUE(bouton && encore);
    EXPECT_NE(bouton.get(), encore.get());
    EXPECT_TRUE(memeElement(bouton, encore));
    EXPECT_FALSE(memeElement(bouton, trouver(app, "AXButton", "≡ statut")));
    // Up through AXParent from the window: the application element made from the pid.
    Element fenetre = enfants(app).at(0);
    ValeurOpt parent;
    ASSERT_EQ(p_->copierValeur(fenetre, "AXParent", parent), kAXErrorSuccess);
    EXPECT_TRUE(memeElement(*parent->si<Element>(), app));
    EXPECT_TRUE(memeElement(app, p_->creerElementApplication(f.pid())));
    EXPECT_FALSE(memeElement(app, fenetre));
    EXPECT_EQ(p_->copierValeur(app, "AXParent", parent), kAXErrorNoValue);  // the top
    int32_t pid = 0;
    ASSERT_EQ(p_->pidDeElement(bouton, pid), kAXErrorSuccess);
    EXPECT_EQ(pid, f.pid());
}

TEST_F(Atspi, PositionsTaillesEtPointAcrossApplications) {
    Fenetre un({"--x", "40", "--y", "60"});
    Fenetre deux({"--x", "600", "--y", "60", "--titre", "Deux"});
    Element app1 = application(un), app2 = application(deux);
    Rect f1 = cadre(enfants(app1).at(0));
    EXPECT_EQ(f1.x, 40);
    EXPECT_EQ(f1.y, 60);
    EXPECT_GE(f1.largeur, 400);
    Element bouton = trouver(app1, "AXButton", "Capturer");
    Rect b = cadre(bouton);
    EXPECT_TRUE(b.x >= f1.x && b.y >= f1.y && b.x + b.largeur <= f1.x + f1.largeur) << b.x << "," << b.y;

    Element systeme = p_->creerElementSysteme();
    Element touche;
    ASSERT_EQ(p_->copierElementALaPosition(systeme, b.x + b.largeur / 2, b.y + b.hauteur / 2, touche), kAXErrorSuccess);
    // The element hit is the button or lies inside it.
    bool dansLeBouton = false;
    for (Element e = touche; e && !dansLeBouton;) {
        dansLeBouton = memeElement(e, bouton);
        ValeurOpt parent;
        e = p_->copierValeur(e, "AXParent", parent) == kAXErrorSuccess && parent->si<Element>() ? *parent->si<Element>()
                                                                                                : nullptr;
    }
    EXPECT_TRUE(dansLeBouton);
    Rect f2 = cadre(enfants(app2).at(0));
    ASSERT_EQ(p_->copierElementALaPosition(systeme, f2.x + 20, f2.y + f2.hauteur - 20, touche), kAXErrorSuccess);
    int32_t pid = 0;
    ASSERT_EQ(p_->pidDeElement(touche, pid), kAXErrorSuccess);
    EXPECT_EQ(pid, deux.pid());
    EXPECT_EQ(p_->copierElementALaPosition(systeme, 1270, 1010, touche), kAXErrorNoValue);  // bare root window
    // Points no screen holds: nothing there, and no 32-bit coordinate made of them; a point that
    // is no number at all is refused.
    const float loin = 3e9f, infini = std::numeric_limits<float>::infinity(),
                nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float x, y;
        AXError code;
    } horsEcran[] = {{loin, 20, kAXErrorNoValue},
                     {20, -loin, kAXErrorNoValue},
                     {-loin, loin, kAXErrorNoValue},
                     {nan, 20, kAXErrorIllegalArgument},
                     {20, infini, kAXErrorIllegalArgument}};
    for (const auto& [x, y, code] : horsEcran) {
        touche = nullptr;
        EXPECT_EQ(p_->copierElementALaPosition(systeme, x, y, touche), code) << x << "," << y;
        EXPECT_FALSE(touche);
    }
}

// Gives the X input focus to the window of `pid`, as a window manager would.
void donnerLeFocus(const Rect& fenetre) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t racine = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* arbre = xcb_query_tree_reply(c, xcb_query_tree(c, racine), nullptr);
    xcb_window_t* w = xcb_query_tree_children(arbre);
    for (int i = xcb_query_tree_children_length(arbre) - 1; i >= 0; --i) {
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w[i]), nullptr);
        auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w[i]), nullptr);
        const bool celle = g && a && a->map_state == XCB_MAP_STATE_VIEWABLE && g->x == fenetre.x && g->y == fenetre.y;
        free(g);
        free(a);
        if (celle) {
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w[i], XCB_CURRENT_TIME);
            break;
        }
    }
    free(arbre);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

TEST_F(Atspi, FocusEtPremierPlan) {
    Fenetre un({"--x", "40", "--y", "60"});
    Fenetre deux({"--x", "600", "--y", "60"});
    Element app1 = application(un), app2 = application(deux);
    donnerLeFocus(cadre(enfants(app1).at(0)));
    ValeurOpt focus;
    ASSERT_TRUE(attendre([&] { return p_->copierValeur(app1, "AXFocusedUIElement", focus) == kAXErrorSuccess; }));
    EXPECT_TRUE(memeElement(*focus->si<Element>(), trouver(app1, "AXTextField")));

    donnerLeFocus(cadre(enfants(app2).at(0)));
    Element systeme = p_->creerElementSysteme();
    ValeurOpt devant;
    ASSERT_TRUE(attendre([&] { return p_->copierValeur(systeme, "AXFocusedApplication", devant) == kAXErrorSuccess; }));
    int32_t pid = 0;
    ASSERT_EQ(p_->pidDeElement(*devant->si<Element>(), pid), kAXErrorSuccess);
    EXPECT_EQ(pid, deux.pid());
    ValeurOpt oui, non;
    ASSERT_EQ(p_->copierValeur(app2, "AXFrontmost", oui), kAXErrorSuccess);
    ASSERT_EQ(p_->copierValeur(app1, "AXFrontmost", non), kAXErrorSuccess);
    EXPECT_TRUE(*oui->si<bool>());
    EXPECT_FALSE(*non->si<bool>());
}

TEST_F(Atspi, UnTitreQuiChangeSeLitALaLectureSuivante) {
    Fenetre f({});
    Element app = application(f);
    const std::vector<std::string> noeud = {"AXRole", "AXTitle", "AXDescription", "AXChildren"};
    for (int n = 1; n <= 2; ++n) {
        kill(f.pid(), SIGUSR1);
        const std::string attendu = "Titre " + std::to_string(n);
        // As a pass reads it (the application first, then the window), and as a zone is read.
        EXPECT_TRUE(attendre([&] {
            return dansUnePasse(app, [&] {
                lireAttributs(app, noeud);
                return texte(lireAttributs(enfants(app).at(0), noeud).valeurs[1]) == attendu;
            });
        }));
        EXPECT_EQ(texte(lireAttributs(enfants(app).at(0), {"AXTitle", "AXURL"}).valeurs[0]), attendu);
        EXPECT_TRUE(trouver(app, "AXStaticText", attendu));
    }
}

// Reads announced together are each answered once, by the read that follows at once: a later
// read of the same element asks the application again, and so does one that comes too late.
TEST_F(Atspi, LesLecturesAnnonceesRepondentUneFoisChacune) {
    Fenetre f({"--titre", "Annonces"});
    Element app = application(f);
    Element fenetre = enfants(app).at(0);
    Element etiquette = trouver(app, "AXStaticText", "Étiquette initiale");
    ASSERT_TRUE(etiquette);
    const std::vector<std::string> zone = {"AXURL", "AXTitle", "AXDescription"};
    const auto titre = [&](const Element& e) { return texte(lireAttributs(e, zone).valeurs[1]); };
    const auto etiquetteDevient = [&](const std::string& attendu) {
        return attendre([&] { return titre(etiquette) == attendu; });
    };
    p_->annoncerLectures({fenetre, etiquette}, zone);
    EXPECT_EQ(titre(fenetre), "Annonces");
    EXPECT_EQ(titre(etiquette), "Étiquette initiale");

    // Used once: after a change, the next read of the same element sees it.
    p_->annoncerLectures({fenetre}, zone);
    EXPECT_EQ(titre(fenetre), "Annonces");
    kill(f.pid(), SIGUSR1);
    ASSERT_TRUE(etiquetteDevient("Titre 1"));
    EXPECT_EQ(titre(fenetre), "Titre 1");

    // Not read in time: the read asks the application.
    p_->annoncerLectures({fenetre}, zone);
    kill(f.pid(), SIGUSR1);
    ASSERT_TRUE(etiquetteDevient("Titre 2"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the messaging timeout
    EXPECT_EQ(titre(fenetre), "Titre 2");
}

// A pass reads the application first; the elements below are then served from what the backend
// keeps of the tree between passes, which the application's events must keep right.
TEST_F(Atspi, UnePasseVoitLeNomChangeDepuisLaPrecedente) {
    Fenetre f({});
    Element app = application(f);
    const std::vector<std::string> noeud = {"AXRole", "AXTitle", "AXDescription", "AXChildren"};
    Element fenetre = enfants(app).at(0);
    for (int n = 1; n <= 3; ++n) {
        const std::string avant = n == 1 ? "Étiquette initiale" : "Titre " + std::to_string(n - 1);
        ASSERT_TRUE(dansUnePasse(app, [&] { return trouver(app, "AXStaticText", avant) != nullptr; }));
        kill(f.pid(), SIGUSR1);
        const std::string attendu = "Titre " + std::to_string(n);
        // Once a read that goes to the application (a zone's) sees the change, the next pass
        // sees it at once.
        ASSERT_TRUE(attendre([&] {
            return texte(lireAttributs(fenetre, {"AXTitle", "AXURL"}).valeurs[0]) == attendu;
        }));
        EXPECT_TRUE(dansUnePasse(app, [&] {
            return trouver(app, "AXStaticText", attendu) && texte(lireAttributs(fenetre, noeud).valeurs[1]) == attendu;
        })) << attendu;
    }
}

TEST_F(Atspi, UnePasseVoitLesElementsAjoutesEtRetires) {
    Fenetre f({});
    Element app = application(f);
    auto present = [&] { return dansUnePasse(app, [&] { return trouver(app, "AXButton", "Ajouté") != nullptr; }); };
    ASSERT_FALSE(present());
    for (bool attendu : {true, false, true}) {
        kill(f.pid(), SIGWINCH);
        EXPECT_TRUE(attendre([&] { return present() == attendu; })) << attendu;
    }
    EXPECT_TRUE(dansUnePasse(app, [&] { return trouver(app, "AXButton", "Capturer") != nullptr; }));
}

// A child the toolkit adds without telling (GTK 3's gtk_box_pack_start) is still found: every
// 30 s a pass asks each element for its children.
TEST_F(Atspi, UnAjoutNonAnnonceEstVuAuPlusTardALaRevision) {
    Fenetre f({});
    Element app = application(f);
    auto present = [&] {
        return dansUnePasse(app, [&] { return trouver(app, "AXButton", "Sans annonce") != nullptr; });
    };
    ASSERT_FALSE(present());
    kill(f.pid(), SIGHUP);
    EXPECT_TRUE(attendre(present, 40s));
    EXPECT_TRUE(dansUnePasse(app, [&] { return trouver(app, "AXButton", "Capturer") != nullptr; }));
}

// A pass costs round trips on the bus by level of the tree, not by element, whatever the walk
// asks of each element: its second pass (the tree kept from the first) costs as many with 300
// more labels as with 30, with the walk's attributes and with more; and what the pass is served
// is what the application says.
TEST_F(Atspi, UnePasseCouteDesAllersRetoursParNiveauEtNonParElement) {
    struct Cas {
        const char* quoi;
        std::vector<std::string> enPlus;
    };
    const Cas cas[] = {{"the walk's attributes", {}},
                       {"one more", {"AXPosition"}},
                       {"three more, one through an interface labels lack", {"AXSize", "AXFocused", "AXURL"}}};
    for (const Cas& c : cas) {
        std::vector<uint64_t> allers;
        for (int etiquettes : {30, 330}) {
            Fenetre f({"--etiquettes", std::to_string(etiquettes)});
            Element app = application(f);
            PolitiqueDePasse politique = politiqueDePasse(app);
            politique.attributs.insert(politique.attributs.end(), c.enPlus.begin(), c.enPlus.end());
            passeComplete(politique);
            const uint64_t avant = allersRetours();
            const Passe passe = passeComplete(politique);
            allers.push_back(allersRetours() - avant);
            EXPECT_GT(passe.noeuds, etiquettes) << c.quoi;
            EXPECT_FALSE(passe.erreur) << c.quoi << ": " << *passe.erreur;
            if (c.enPlus.empty() || etiquettes != 30) continue;
            // The last label, read within a pass and then alone.
            Element derniere = trouver(app, "AXStaticText", "Ligne 30");
            ASSERT_TRUE(derniere);
            const std::string seule = decrire(lireAttributs(derniere, politique.attributs));
            std::string servie;
            dansUnePasse(
                app, [&] { return !(servie = decrire(lireAttributs(derniere, politique.attributs))).empty(); },
                politique);
            EXPECT_EQ(servie, seule) << c.quoi;
        }
        // A change told by the application between the passes may cost a request more.
        EXPECT_LE(allers[1], allers[0] + 2) << c.quoi << ": " << allers[0] << " then " << allers[1];
    }
}

// Over its bound, a pass is still served by what the backend read of the tree: what the walk
// reads first (depth first: the nested boxes, at the top of the window) is what the backend
// reads, so a pass cut at its bound costs no more round trips than the whole tree's.
TEST_F(Atspi, UnePasseBorneeEstServieCommeUnePasseEntiere) {
    Fenetre f({"--gigognes", "15", "--etiquettes", "200"});
    Element app = application(f);
    PolitiqueDePasse entiere = politiqueDePasse(app), bornee = entiere;
    bornee.noeudsMax = 60;  // the boxes and their labels (30), the bar, and some of the lines
    std::vector<uint64_t> allers;
    for (const PolitiqueDePasse* politique : {&entiere, &bornee}) {
        passeComplete(*politique);
        const uint64_t avant = allersRetours();
        const Passe passe = passeComplete(*politique);
        allers.push_back(allersRetours() - avant);
        EXPECT_FALSE(passe.erreur) << *passe.erreur;
        EXPECT_EQ(passe.tronque, politique == &bornee);
    }
    EXPECT_LE(allers[1], allers[0]) << "whole tree " << allers[0] << ", cut at " << bornee.noeudsMax << " "
                                    << allers[1];
    // What the cut pass reads of the deepest box is what the application says.
    Element derniere = trouver(app, "AXStaticText", "Gigogne 15");
    ASSERT_TRUE(derniere);
    const std::string seule = decrire(lireAttributs(derniere, bornee.attributs));
    std::string servie;
    dansUnePasse(
        app, [&] { return !(servie = decrire(lireAttributs(derniere, bornee.attributs))).empty(); }, bornee);
    EXPECT_EQ(servie, seule);
}

TEST_F(Atspi, UnTitreHostileArriveIntact) {
    Fenetre f({});
    Element app = application(f);
    std::string attendu = "\x01\x1b[31m\t\r\n";
    for (int i = 0; i < 512 * 1024; ++i) attendu += "é";
    attendu += "fin";
    kill(f.pid(), SIGUSR2);
    std::string lu;
    EXPECT_TRUE(attendre([&] {
        lu = texte(lireAttributs(enfants(app).at(0), {"AXTitle"}).valeurs[0]);
        return lu.size() == attendu.size();
    }));
    EXPECT_TRUE(lu == attendu);
}

TEST_F(Atspi, ApplicationGeleePuisReprise) {
    Fenetre f({});
    Element app = application(f);
    Element fenetre = enfants(app).at(0);
    kill(f.pid(), SIGSTOP);
    for (const Element& e : {app, fenetre}) {
        const auto debut = std::chrono::steady_clock::now();
        auto l = lireAttributs(e, {"AXRole", "AXTitle", "AXDescription", "AXChildren"});
        EXPECT_EQ(l.erreur, kAXErrorCannotComplete);
        EXPECT_LT(std::chrono::steady_clock::now() - debut, 5s);  // bounded, not a hang
    }
    kill(f.pid(), SIGCONT);
    EXPECT_TRUE(attendre([&] { return lireAttributs(fenetre, {"AXTitle"}).erreur == kAXErrorSuccess; }));
}

// A stopped application costs the messaging timeout of the element read: its own, else the
// one set on the system-wide element; the one set on the application element is its own only.
TEST_F(Atspi, UneApplicationGeleeCouteLeDelaiDeLElementLu) {
    struct Cas {
        float systeme, application, fenetre;
        bool lireLaFenetre;
        double attendu;
    };
    const Cas cas[] = {{2.0f, 0.2f, 0, true, 2.0},
                       {2.0f, 0.2f, 0.3f, true, 0.3},
                       {0.3f, 2.0f, 0, false, 2.0},
                       {0.3f, 2.0f, 0, true, 0.3}};
    Fenetre f({});
    Element app = application(f);
    Element fenetre = enfants(app).at(0);
    for (const Cas& c : cas) {
        auto plateforme = creerPlateformeNative();
        installerPlateforme(plateforme.get());
        ASSERT_TRUE(plateforme->processusDeConfiance());
        Element a = plateforme->creerElementApplication(f.pid());
        Element e = c.lireLaFenetre ? enfants(a).at(0) : a;
        plateforme->fixerDelaiMessages(plateforme->creerElementSysteme(), c.systeme);
        plateforme->fixerDelaiMessages(a, c.application);
        if (c.fenetre) plateforme->fixerDelaiMessages(e, c.fenetre);
        kill(f.pid(), SIGSTOP);
        const auto debut = std::chrono::steady_clock::now();
        EXPECT_EQ(lireAttributs(e, {"AXRole"}).erreur, kAXErrorCannotComplete);
        const std::chrono::duration<double> duree = std::chrono::steady_clock::now() - debut;
        kill(f.pid(), SIGCONT);
        EXPECT_GE(duree.count(), c.attendu - 0.05) << c.systeme << " " << c.application << " " << c.fenetre;
        EXPECT_LT(duree.count(), c.attendu + 1.5) << c.systeme << " " << c.application << " " << c.fenetre;
        installerPlateforme(p_.get());
    }
    EXPECT_TRUE(attendre([&] { return lireAttributs(fenetre, {"AXTitle"}).erreur == kAXErrorSuccess; }));
}

TEST_F(Atspi, ApplicationTueeDonneElementInvalide) {
    Fenetre f({});
    Element app = application(f);
    Element bouton = trouver(app, "AXButton", "Capturer");
    f.tuer();
    EXPECT_TRUE(attendre([&] { return lireAttributs(bouton, {"AXTitle"}).erreur == kAXErrorInvalidUIElement; }));
    EXPECT_EQ(lireAttributs(app, {"AXRole", "AXChildren"}).erreur, kAXErrorInvalidUIElement);
    int32_t pid = 0;
    EXPECT_EQ(p_->pidDeElement(bouton, pid), kAXErrorInvalidUIElement);
}

TEST_F(Atspi, NomsDAttributsEtInterfaceEnrichie) {
    Fenetre f({});
    Element app = application(f);
    ValeurOpt noms, encore;
    ASSERT_EQ(p_->copierNomsAttributs(app, noms), kAXErrorSuccess);
    ASSERT_EQ(p_->copierNomsAttributs(app, encore), kAXErrorSuccess);
    std::vector<std::string> liste, liste2;
    for (const Valeur& v : *noms->tableau()) liste.push_back(*v.si<std::string>());
    for (const Valeur& v : *encore->tableau()) liste2.push_back(*v.si<std::string>());
    EXPECT_EQ(liste, liste2);
    EXPECT_EQ(liste.at(0), "AXRole");
    EXPECT_NE(std::find(liste.begin(), liste.end(), "AXWindows"), liste.end());
    EXPECT_EQ(std::find(liste.begin(), liste.end(), "AXPosition"), liste.end());  // an application has no extents
    // Every listed name reads without "unsupported".
    auto l = lireAttributs(app, liste);
    for (size_t i = 0; i < liste.size(); ++i) EXPECT_NE(l.erreurs[i], kAXErrorAttributeUnsupported) << liste[i];

    EXPECT_EQ(p_->ecrireValeur(app, "AXEnhancedUserInterface", Valeur(true)), kAXErrorSuccess);
    EXPECT_EQ(p_->ecrireValeur(app, "AXManualAccessibility", Valeur(true)), kAXErrorAttributeUnsupported);
}

// --- The probes' reads on a window whose web view lies deep inside it ------------------------------

// The fixture's page, written once for the whole run.
std::string pageDesSondes() {
    static const std::string chemin = [] {
        char modele[] = "/tmp/atspi-e2e-page.XXXXXX";
        EXPECT_TRUE(mkdtemp(modele));
        const std::string chemin = std::string(modele) + "/sondes.html";  // the name tells WebKit it is HTML
        const int fd = open(chemin.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string page =
            "<!doctype html><html><head><meta charset=\"utf-8\"><title>Page des sondes</title></head>"
            "<body><h1>Sondes</h1><p>Un paragraphe.</p><p><input id=\"champ\" type=\"text\" value=\"ici\"></p>"
            "<div style=\"height: 2000px\"></div></body></html>";
        EXPECT_EQ(write(fd, page.data(), page.size()), static_cast<ssize_t>(page.size()));
        close(fd);
        return chemin;
    }();
    return chemin;
}

Fenetre fenetreDesSondes(std::vector<std::string> args) {
    args.insert(args.begin(), {"--page", pageDesSondes()});
    return Fenetre(args, SONDES_FIXTURE);
}

Element parentDe(const Element& e) {
    ValeurOpt parent;
    if (plateforme().copierValeur(e, "AXParent", parent) != kAXErrorSuccess || !parent || !parent->si<Element>())
        return nullptr;
    return *parent->si<Element>();
}

// The roles met climbing from `e` through AXParent up to the first AXWebArea (included), the
// web area last; empty when the climb ends without one.
std::vector<std::string> rolesJusquAuWebArea(Element e) {
    std::vector<std::string> roles;
    for (int i = 0; e && i < 400; ++i, e = parentDe(e)) {
        roles.push_back(texte(lireAttributs(e, {"AXRole"}).valeurs[0]));
        if (roles.back() == "AXWebArea") return roles;
    }
    return {};
}

std::string joindre(const std::vector<std::string>& v) {
    std::string t;
    for (const std::string& x : v) t += (t.empty() ? "" : " ‹ ") + x;
    return t;
}

Element focusDe(const Element& app) {
    ValeurOpt focus;
    if (plateforme().copierValeur(app, "AXFocusedUIElement", focus) != kAXErrorSuccess || !focus->si<Element>())
        return nullptr;
    return *focus->si<Element>();
}

// The focus inside the web page (served by WebKit's web process, embedded in the view whose
// socket has no state) and the focus on the bar's entry, each the innermost focused element.
// The toolkit's own cache of its tree may miss the embedding: the reads must not rely on it.
TEST_F(Atspi, FocusDansLaPageEtHorsDeLaPage) {
    Fenetre f = fenetreDesSondes({"--focus", "page"});
    Element app = application(f);
    std::vector<std::string> roles;
    EXPECT_TRUE(attendre([&] {
        Element focus = focusDe(app);
        roles = focus ? rolesJusquAuWebArea(focus) : std::vector<std::string>{};
        return !roles.empty() && roles.front() == "AXTextField";
    })) << joindre(roles);
    std::printf("focus in the page: %s\n", joindre(roles).c_str());
    Element focus = focusDe(app);
    ASSERT_TRUE(focus);
    int32_t pid = 0;
    ASSERT_EQ(p_->pidDeElement(focus, pid), kAXErrorSuccess);
    EXPECT_EQ(pid, f.pid());  // the web process's element belongs to the application

    kill(f.pid(), SIGUSR2);
    Element entree = trouver(app, "AXTextField");
    EXPECT_TRUE(attendre([&] { return memeElement(focusDe(app), entree); }));
    EXPECT_TRUE(rolesJusquAuWebArea(focusDe(app)).empty());
    kill(f.pid(), SIGUSR1);
    EXPECT_TRUE(attendre([&] {
        Element e = focusDe(app);
        return e && !memeElement(e, entree) && !rolesJusquAuWebArea(e).empty();
    }));
}

// A point of the web view below the bar gives an element of the page, which climbs to the web
// area; a window of another application mapped over the view wins the point.
TEST_F(Atspi, PointDansLaVueWebEtFenetresEmpilees) {
    Fenetre sondes = fenetreDesSondes({"--focus", "barre"});
    Element app = application(sondes);
    Rect barre = cadre(trouver(app, "AXTextField"));
    Element systeme = p_->creerElementSysteme();
    const float x = static_cast<float>(barre.x + barre.largeur / 2),
                y = static_cast<float>(barre.y + barre.hauteur + 24);
    Element touche;
    std::vector<std::string> roles;
    EXPECT_TRUE(attendre([&] {
        roles = p_->copierElementALaPosition(systeme, x, y, touche) == kAXErrorSuccess ? rolesJusquAuWebArea(touche)
                                                                                       : std::vector<std::string>{};
        return !roles.empty();
    })) << "no web area above the element at ("
        << x << ", " << y << ")";
    std::printf("point below the bar: %s\n", joindre(roles).c_str());
    int32_t pid = 0;
    ASSERT_EQ(p_->pidDeElement(touche, pid), kAXErrorSuccess);
    EXPECT_EQ(pid, sondes.pid());

    // Mapped later, so on top without a window manager: the other application's window.
    Fenetre dessus({"--x", "100", "--y", std::to_string(static_cast<int>(y) - 20)});
    Element app2 = application(dessus);
    Rect f2 = cadre(enfants(app2).at(0));
    ASSERT_LT(f2.y, y);
    ASSERT_EQ(p_->copierElementALaPosition(systeme, static_cast<float>(f2.x + 30), y, touche), kAXErrorSuccess);
    ASSERT_EQ(p_->pidDeElement(touche, pid), kAXErrorSuccess);
    EXPECT_EQ(pid, dessus.pid());
    EXPECT_TRUE(rolesJusquAuWebArea(touche).empty());
    // Beside it the view is still uncovered.
    ASSERT_EQ(p_->copierElementALaPosition(systeme, static_cast<float>(f2.x + f2.largeur + 40), y, touche),
              kAXErrorSuccess);
    EXPECT_FALSE(rolesJusquAuWebArea(touche).empty());
}

// What each kind of value an element lists must be, by attribute name.
bool genreAttendu(const std::string& nom, const ValeurOpt& v) {
    if (!v) return false;
    if (nom == "AXRole" || nom == "AXSubrole" || nom == "AXTitle" || nom == "AXDescription" || nom == "AXValue")
        return v->si<std::string>() != nullptr;
    if (nom == "AXURL") return v->si<Url>() != nullptr && !v->si<Url>()->absolue.empty();
    if (nom == "AXPosition") return v->si<Point>() != nullptr;
    if (nom == "AXSize") return v->si<Taille>() != nullptr;
    if (nom == "AXFocused" || nom == "AXEnabled" || nom == "AXFrontmost") return v->si<bool>() != nullptr;
    if (nom == "AXParent" || nom == "AXFocusedUIElement") return v->si<Element>() != nullptr;
    if (nom == "AXChildren" || nom == "AXWindows") return v->tableau() != nullptr;
    return false;  // a name this table does not know
}

std::vector<std::string> nomsDe(const Element& e) {
    ValeurOpt noms;
    std::vector<std::string> liste;
    if (plateforme().copierNomsAttributs(e, noms) != kAXErrorSuccess) return liste;
    for (const Valeur& v : *noms->tableau()) liste.push_back(*v.si<std::string>());
    return liste;
}

// Every attribute an element lists, read in one batch: each value has the kind its name calls
// for, and the names come in the same order each time.
void verifierGenres(const Element& e, const std::string& quoi) {
    const std::vector<std::string> noms = nomsDe(e);
    ASSERT_FALSE(noms.empty()) << quoi;
    EXPECT_EQ(noms, nomsDe(e)) << quoi;
    EXPECT_EQ(noms.front(), "AXRole") << quoi;
    auto l = lireAttributs(e, noms);
    for (size_t i = 0; i < noms.size(); ++i) {
        EXPECT_TRUE(genreAttendu(noms[i], l.valeurs[i])) << quoi << ": " << noms[i] << " (" << l.erreurs[i] << ")";
    }
}

TEST_F(Atspi, NomsDAttributsEtGenresDesValeurs) {
    Fenetre f = fenetreDesSondes({"--focus", "page"});
    Element app = application(f);
    Element bouton = trouver(app, "AXButton", "Capturer");
    ASSERT_TRUE(bouton);
    const std::vector<std::string> noms = nomsDe(bouton);
    for (const char* attendu : {"AXRole", "AXTitle", "AXPosition", "AXSize", "AXEnabled", "AXFocused", "AXParent"})
        EXPECT_NE(std::find(noms.begin(), noms.end(), attendu), noms.end()) << attendu;
    verifierGenres(bouton, "button");
    verifierGenres(trouver(app, "AXTextField"), "entry");
    auto l = lireAttributs(bouton, {"AXRole", "AXTitle", "AXEnabled", "AXPosition", "AXSize"});
    EXPECT_EQ(texte(l.valeurs[1]), "Capturer");
    EXPECT_TRUE(*l.valeurs[2]->si<bool>());
    EXPECT_GT(l.valeurs[4]->si<Taille>()->largeur, 0);

    // The web area, through the element at a point of the view below the bar.
    Rect barre = cadre(trouver(app, "AXTextField"));
    Element touche, zone;
    ASSERT_TRUE(attendre([&] {
        if (p_->copierElementALaPosition(p_->creerElementSysteme(), static_cast<float>(barre.x + 20),
                                         static_cast<float>(barre.y + barre.hauteur + 60), touche) != kAXErrorSuccess)
            return false;
        for (zone = touche; zone && texte(lireAttributs(zone, {"AXRole"}).valeurs[0]) != "AXWebArea";)
            zone = parentDe(zone);
        return zone != nullptr;
    }));
    verifierGenres(zone, "web area");
    ValeurOpt url;
    ASSERT_EQ(p_->copierValeur(zone, "AXURL", url), kAXErrorSuccess);
    EXPECT_EQ(url->si<Url>()->absolue, "file://" + pageDesSondes());
    verifierGenres(touche, "element of the page");
}

// A private accessibility bus that this test starts and stops: trust follows it.
TEST_F(Atspi, ConfianceSuitLeBus) {
    const std::string ancienneA11y = std::getenv("AT_SPI_BUS_ADDRESS");
    const std::string ancienneSession = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("AT_SPI_BUS_ADDRESS");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    auto sansBus = creerPlateformeNative();
    EXPECT_FALSE(sansBus->processusDeConfiance());
    ValeurOpt v;
    EXPECT_EQ(sansBus->copierValeur(sansBus->creerElementApplication(getpid()), "AXRole", v), kAXErrorAPIDisabled);

    // A bus with no registry yet: not trusted; once the registry runs: trusted; bus gone: not.
    char dossier[] = "/tmp/atspi-e2e.XXXXXX";
    ASSERT_TRUE(mkdtemp(dossier));
    const std::string adresse = std::string("unix:path=") + dossier + "/bus";
    setenv("AT_SPI_BUS_ADDRESS", adresse.c_str(), 1);
    const std::string config = std::string("--address=") + adresse;
    pid_t bus = 0, registre = 0;
    const char* argsBus[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", config.c_str(), nullptr};
    ASSERT_EQ(posix_spawnp(&bus, "dbus-daemon", nullptr, nullptr, const_cast<char**>(argsBus), environ), 0);
    EXPECT_FALSE(sansBus->processusDeConfiance());
    const char* argsRegistre[] = {"/usr/libexec/at-spi2-registryd", "--use-gnome-session=false", nullptr};
    ASSERT_TRUE(attendre([&] { return access((std::string(dossier) + "/bus").c_str(), F_OK) == 0; }));
    ASSERT_EQ(posix_spawn(&registre, argsRegistre[0], nullptr, nullptr, const_cast<char**>(argsRegistre), environ), 0);
    EXPECT_TRUE(attendre([&] { return sansBus->processusDeConfiance(); }));
    kill(bus, SIGKILL);
    waitpid(bus, nullptr, 0);
    EXPECT_TRUE(attendre([&] { return !sansBus->processusDeConfiance(); }));
    EXPECT_EQ(sansBus->copierValeur(sansBus->creerElementSysteme(), "AXFocusedApplication", v), kAXErrorAPIDisabled);
    kill(registre, SIGKILL);
    waitpid(registre, nullptr, 0);
    rmdir(dossier);
    setenv("AT_SPI_BUS_ADDRESS", ancienneA11y.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ancienneSession.c_str(), 1);
}

}  // namespace
}  // namespace tarmilo
