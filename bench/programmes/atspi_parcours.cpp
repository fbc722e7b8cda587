// Full passes over a real application's tree through the Linux backend.
//
//   atspi_parcours PID [REPETITIONS] [--arbre | --tailles]
//
// Runs the core's full pass REPETITIONS times (5 by default) on the application element of
// PID and prints, per pass, the elements read, the milliseconds, the milliseconds per element
// and the round trips made on the accessibility bus, then the best pass as one JSON line. With
// --arbre it first prints the tree (role, title, description, URL of web areas), one element
// per line, indented by level. With --tailles the passes come 0.5 s apart, as the tick's, and
// each pass's line ends with the sizes of the backend's tables.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "access/lecture.h"
#include "access/plateforme.h"
#include "platform/linux/atspi_bus_dbus.h"
#include "platform/linux/plateforme_linux.h"
#include "zones/passe_complete.h"

using namespace tarmilo;

namespace {

void imprimerArbre(const Element& e, int niveau) {
    LectureAttributs l = lireAttributs(e, {"AXRole", "AXTitle", "AXDescription", "AXChildren", "AXURL"});
    std::printf("%*s%s « %s » « %s »%s%s", niveau * 2, "", texte(l.valeurs[0]).c_str(),
                utf8Repare(texte(l.valeurs[1])).substr(0, 80).c_str(), texte(l.valeurs[2]).c_str(),
                l.valeurs[4] ? " url=" : "", texte(l.valeurs[4]).c_str());
    if (l.erreur) std::printf(" erreur %d", l.erreur);
    if (l.erreurs.size() > 3 && l.erreurs[3]) std::printf(" AXChildren %d", l.erreurs[3]);
    if (l.valeurs[3] && l.valeurs[3]->tableau()) std::printf(" [%zu]", l.valeurs[3]->tableau()->size());
    std::printf("\n");
    if (niveau >= 40 || !l.valeurs[3]) return;
    if (const Tableau* enfants = l.valeurs[3]->tableau())
        for (const Valeur& v : *enfants)
            if (const Element* enfant = v.si<Element>()) imprimerArbre(*enfant, niveau + 1);
}

void imprimerTailles(const linux_::PlateformeLinux& p) {
    const linux_::TaillesDesTables t = p.tailles();
    std::printf("  tables : miroir %zu, interfaces %zu, noms %zu, arbres %zu\n", t.miroir, t.interfaces, t.noms,
                t.arbres);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PID [REPETITIONS] [--arbre | --tailles]\n", argv[0]);
        return 2;
    }
    const int32_t pid = std::atoi(argv[1]);
    const int repetitions = argc > 2 && argv[2][0] != '-' ? std::atoi(argv[2]) : 5;
    const bool arbre = std::strcmp(argv[argc - 1], "--arbre") == 0;
    const bool tailles = std::strcmp(argv[argc - 1], "--tailles") == 0;

    auto p = std::make_unique<linux_::PlateformeLinux>(std::make_unique<linux_::BusAccessibilite>());
    installerPlateforme(p.get());
    if (!p->processusDeConfiance()) {
        std::fprintf(stderr, "the accessibility bus does not answer\n");
        return 1;
    }
    Element app = p->creerElementApplication(pid);
    p->fixerDelaiMessages(app, 0.2f);
    if (arbre) imprimerArbre(app, 0);

    double meilleur = 1e300;
    int64_t noeuds = 0;
    uint64_t allersMeilleur = 0;
    for (int i = 0; i < repetitions; ++i) {
        const auto debut = std::chrono::steady_clock::now();
        const uint64_t avant = p->allersRetours();
        Passe passe = passeComplete(app);
        const uint64_t allers = p->allersRetours() - avant;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - debut).count();
        std::printf(
            "passe %d : %lld éléments, %lld fenêtres, %zu zones, %.2f ms, %.4f ms/élément, %llu allers-retours%s%s\n",
            i, static_cast<long long>(passe.noeuds), static_cast<long long>(passe.fenetres), passe.zones.size(), ms,
            ms / std::max<int64_t>(1, passe.noeuds), static_cast<unsigned long long>(allers),
            passe.erreur ? " erreur : " : "", passe.erreur ? passe.erreur->c_str() : "");
        if (tailles) {
            imprimerTailles(*p);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        if (ms < meilleur) {
            meilleur = ms;
            noeuds = passe.noeuds;
            allersMeilleur = allers;
        }
    }
    std::printf("{\"outil\":\"tarmilo\",\"noeuds\":%lld,\"ms\":%.2f,\"msParNoeud\":%.4f,\"allersRetours\":%llu}\n",
                static_cast<long long>(noeuds), meilleur, meilleur / std::max<int64_t>(1, noeuds),
                static_cast<unsigned long long>(allersMeilleur));
    return 0;
}
