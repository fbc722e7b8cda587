// The simulated bus itself: as strict as the real bus and bridges in what it answers (the codes
// the real connection gives for each bridge's errors), its events kept for the followed trees
// only, its descriptor readable while they are pending, and its slow applications' late answers.
#include <poll.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus_simule.h"

namespace tarmilo::linux_ {
namespace {

Appel appelA(const Objet& o, const char* interface, const char* methode, const char* type, GVariant* p = nullptr) {
    return {o.bus, o.chemin, interface, methode, p, type};
}

// What each bridge answers, as the real connection reads it.
TEST(BusSimule, CodesDesReponsesDeChaquePont) {
    BusSimule bus;
    std::map<std::string, Objet> racines, sansComposant, finis;
    int32_t pid = 1;
    for (const char* boite : {"gtk", "Chromium", "WebKitGTK", "Qt"}) {
        const std::string nom = ":1." + std::to_string(10 + pid);
        racines[boite] = bus.ajouterApplication(application(nom, pid++, boite), element(ATSPI_ROLE_APPLICATION));
        ElementDecrit e = element(ATSPI_ROLE_LABEL, "étiquette");
        e.interfaces = {I_ACCESSIBLE};
        sansComposant[boite] = bus.ajouter(racines[boite], e);
        finis[boite] = bus.ajouter(racines[boite], element(ATSPI_ROLE_PANEL));
        bus.finir(finis[boite]);
    }
    struct Cas {
        const char* quoi;
        const char* boite;
        std::function<Appel(const char*)> appel;
        AXError attendu;
    };
    const auto role = [&](std::map<std::string, Objet>& o) {
        return [&](const char* b) { return appelA(o[b], I_ACCESSIBLE, "GetRole", "(u)"); };
    };
    const auto inconnu = [&](const char* b) {
        return appelA({racines[b].bus, "/org/a11y/atspi/accessible/999"}, I_ACCESSIBLE, "GetRole", "(u)");
    };
    const auto etendue = [&](const char* b) {
        return appelA(sansComposant[b], I_COMPOSANT, "GetExtents", "((iiii))", g_variant_new("(u)", 0u));
    };
    const auto tout = [&](const char* b) {
        return appelA(racines[b], "org.freedesktop.DBus.Properties", "GetAll", "(a{sv})",
                      g_variant_new("(s)", I_ACCESSIBLE));
    };
    const Cas cas[] = {
        {"objet inconnu", "gtk", inconnu, kAXErrorInvalidUIElement},
        {"objet inconnu", "WebKitGTK", inconnu, kAXErrorInvalidUIElement},
        {"interface absente", "gtk", etendue, kAXErrorAttributeUnsupported},
        {"interface absente", "WebKitGTK", etendue, kAXErrorAttributeUnsupported},
        {"GetAll", "gtk", tout, kAXErrorSuccess},
        {"GetAll", "Qt", tout, kAXErrorAttributeUnsupported},
        {"fini", "gtk", role(finis), kAXErrorInvalidUIElement},
        {"fini", "WebKitGTK", role(finis), kAXErrorInvalidUIElement},
        {"fini", "Chromium", role(finis), kAXErrorSuccess},  // its placeholder answers
        {"mauvais type", "gtk", [&](const char* b) { return appelA(racines[b], I_ACCESSIBLE, "GetRole", "(au)"); },
         kAXErrorFailure},
        {"nom absent", "gtk",
         [&](const char*) {
             return appelA({":1.99", RACINE}, I_ACCESSIBLE, "GetRole", "(u)");
         },
         kAXErrorInvalidUIElement},
    };
    for (const Cas& c : cas) EXPECT_EQ(bus.appelerUn(c.appel(c.boite), 1).code, c.attendu) << c.quoi << " " << c.boite;

    // Chromium's placeholder: no role, the defunct state alone, no child.
    const std::vector<Reponse> r = bus.appeler({appelA(finis["Chromium"], I_ACCESSIBLE, "GetRole", "(u)"),
                                                appelA(finis["Chromium"], I_ACCESSIBLE, "GetState", "(au)"),
                                                appelA(finis["Chromium"], I_ACCESSIBLE, "GetChildren", "(a(so))")},
                                               1);
    EXPECT_EQ(r[0].corps.enfant(0).u32(), static_cast<uint32_t>(ATSPI_ROLE_INVALID));
    std::vector<uint32_t> etats;
    r[1].corps.enfant(0).pourChaque([&](const Arg& m) { etats.push_back(*m.u32()); });
    static_assert(ATSPI_STATE_DEFUNCT < 32);
    EXPECT_EQ(etats, (std::vector<uint32_t>{1u << ATSPI_STATE_DEFUNCT, 0}));
    size_t enfants = 0;
    r[2].corps.enfant(0).pourChaque([&](const Arg&) { ++enfants; });
    EXPECT_EQ(enfants, 0u);

    // Every call counted, each batch a round trip.
    EXPECT_EQ(bus.journal().size(), std::size(cas) + 3);
    EXPECT_EQ(bus.allersRetours(), std::size(cas) + 1);
    EXPECT_EQ(bus.compte("GetAll"), 2u);
    bus.couper();
    EXPECT_EQ(bus.appelerUn(role(racines)("gtk"), 1).code, kAXErrorAPIDisabled);
    EXPECT_FALSE(bus.connecte());
    EXPECT_EQ(bus.nomUnique(), "");
}

// Events are kept for the trees followed only, the announcements' kinds only while they are
// followed; the descriptor is readable while some are pending; draining delivers them once.
TEST(BusSimule, EvenementsDesArbresSuivis) {
    BusSimule bus;
    const Objet a = bus.ajouterApplication(application(":1.5", 1, "gtk"), element(ATSPI_ROLE_APPLICATION));
    const Objet b = bus.ajouterApplication(application(":1.6", 2, "gtk"), element(ATSPI_ROLE_APPLICATION));
    std::vector<std::pair<std::string, Sorte>> recus;
    const auto noter = [&](const Changement& c) { recus.emplace_back(c.emetteur, c.sorte); };
    EXPECT_EQ(bus.suivreArbres({a.bus}, false, noter), std::set<std::string>{a.bus});
    const auto pret = [&] {
        pollfd p{bus.descripteur(), POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    };
    bus.renommer(b, "x");   // not followed
    bus.montrer(a, false);  // an announcement's kind, not followed
    EXPECT_FALSE(pret());
    bus.renommer(a, "y");
    EXPECT_TRUE(pret());
    bus.vidanger();
    EXPECT_EQ(recus, (std::vector<std::pair<std::string, Sorte>>{{a.bus, Sorte::nom}}));
    EXPECT_FALSE(pret());
    bus.suivreArbres({a.bus}, true, noter);
    bus.montrer(a, true);
    bus.vidanger();
    bus.vidanger();
    EXPECT_EQ(recus.size(), 2u);
    EXPECT_EQ(recus.back().second, Sorte::etat);
}

// A slow application's call not answered in time gives kAXErrorCannotComplete; once it owes no
// more, its last late answer comes as an event of its element, and the descriptor wakes a poll.
TEST(BusSimule, ReponseTardiveDUneApplicationLente) {
    BusSimule bus;
    const Objet a = bus.ajouterApplication(application(":1.5", 1, "gtk"), element(ATSPI_ROLE_APPLICATION));
    std::vector<Changement> recus;
    std::vector<std::string> chemins;
    bus.suivreArbres({a.bus}, false, [&](const Changement& c) {
        chemins.push_back(c.chemin);
        recus.push_back(c);
    });
    bus.ralentir(a.bus, 0.1);
    EXPECT_EQ(bus.appelerUn(appelA(a, I_ACCESSIBLE, "GetRole", "(u)"), 0.02).code, kAXErrorCannotComplete);
    EXPECT_EQ(bus.appelerUn(appelA(a, I_ACCESSIBLE, "GetState", "(au)"), 0.3).code, kAXErrorSuccess);
    pollfd p{bus.descripteur(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 2000), 1);
    bus.vidanger();
    ASSERT_EQ(recus.size(), 1u);
    EXPECT_EQ(recus[0].sorte, Sorte::reponse);
    EXPECT_EQ(chemins[0], RACINE);
    bus.taire(a.bus);
    EXPECT_EQ(bus.appelerUn(appelA(a, I_ACCESSIBLE, "GetRole", "(u)"), 0.02).code, kAXErrorCannotComplete);
    p.revents = 0;
    EXPECT_EQ(poll(&p, 1, 100), 0);  // a silent one never answers
}

}  // namespace
}  // namespace tarmilo::linux_
