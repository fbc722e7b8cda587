// Records what an application answers and announces on the accessibility bus while tarmilo's
// core watches it, scene by scene, into a recording the simulated bus replays.
//
//   tarmilo-enregistrer PID FICHIER [--application TEXTE] [--montre TEXTE] [--cycles N] [--periode S]
//
// Reads its scenes on standard input, one a line: "scene NOM [CYCLES]" runs CYCLES cycles (N by
// default, 4 unless told) of the watch, S seconds apart (0.5 by default), recorded as scene NOM,
// then writes "fait NOM" and the zones found as one JSON line on standard output. "fin", or the end of input, writes
// the recording to FICHIER.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "access/plateforme.h"
#include "platform/linux/atspi_bus_dbus.h"
#include "platform/linux/plateforme_linux.h"
#include "tools/enregistrer/bus_enregistreur.h"
#include "tools/enregistrer/surveillance.h"

using namespace tarmilo;

namespace {

struct Options {
    int32_t pid = 0;
    std::string fichier;
    std::string application;
    std::string montre;
    int cycles = 4;
    double periode = 0.5;
};

bool lireOptions(int argc, char** argv, Options& o) {
    if (argc < 3) return false;
    o.pid = std::atoi(argv[1]);
    o.fichier = argv[2];
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string nom = argv[i];
        if (nom == "--application")
            o.application = argv[i + 1];
        else if (nom == "--montre")
            o.montre = argv[i + 1];
        else if (nom == "--cycles")
            o.cycles = std::atoi(argv[i + 1]);
        else if (nom == "--periode")
            o.periode = std::atof(argv[i + 1]);
        else
            return false;
    }
    return o.pid > 0 && o.cycles > 0 && o.periode > 0 && (argc - 3) % 2 == 0;
}

// One scene: `cycles` cycles of the watch, `o.periode` apart, the first at once.
void jouerScene(Surveillance& s, linux_::BusEnregistreur& enregistreur, int cycles, const Options& o) {
    auto prochain = std::chrono::steady_clock::now();
    for (int i = 0; i < cycles; ++i) {
        std::this_thread::sleep_until(prochain);
        prochain +=
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(o.periode));
        enregistreur.commencerCycle();
        s.cycle();
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!lireOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s PID FICHIER [--application TEXTE] [--montre TEXTE] [--cycles N] [--periode S]\n",
                     argv[0]);
        return 2;
    }
    auto bus = std::make_unique<linux_::BusEnregistreur>(std::make_unique<linux_::BusAccessibilite>());
    linux_::BusEnregistreur& enregistreur = *bus;
    linux_::PlateformeLinux plateformeLinux(std::move(bus));
    installerPlateforme(&plateformeLinux);
    if (!plateformeLinux.processusDeConfiance()) {
        std::fprintf(stderr, "the accessibility bus does not answer\n");
        return 1;
    }
    std::unique_ptr<Surveillance> surveillance;
    for (std::string ligne; std::getline(std::cin, ligne) && ligne != "fin";) {
        if (ligne.rfind("scene ", 0) != 0) {
            std::fprintf(stderr, "unknown line: %s\n", ligne.c_str());
            continue;
        }
        std::istringstream mots(ligne.substr(6));
        std::string nom;
        int cycles = o.cycles;
        mots >> nom >> cycles;
        if (nom.empty() || cycles <= 0) cycles = o.cycles;
        enregistreur.commencerScene(nom, cycles, o.periode);
        if (!surveillance) surveillance = std::make_unique<Surveillance>(o.pid);
        jouerScene(*surveillance, enregistreur, cycles, o);
        enregistreur.finirScene(surveillance->zones());
        std::cout << "fait " << nom << " " << surveillance->zones().dump() << std::endl;
    }
    const Json e = enregistreur.enregistrement(
        {{"format", 1}, {"application", o.application}, {"montre", o.montre}, {"pid", o.pid}});
    std::ofstream(o.fichier) << e.dump(2) << "\n";
    installerPlateforme(nullptr);
    return 0;
}
