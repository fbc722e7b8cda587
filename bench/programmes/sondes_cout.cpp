// The cost of the fallback probes against a real application: the focus probe, the point probe
// (the column below the bar of the application's panel, with and without its status button)
// and one lineage of the bar, each run a few times. Prints per probe one JSON line: best and
// median milliseconds, and the platform requests it made. With --lignes, the lines the probes
// write come first; with --lignee-de TITLE, the lineage of the first element of that title
// (depth first from the application) is printed.
//
//   scripts/session-headless build/bench/sondes_cout PID [REPETITIONS (default 5)] [--lignes]
//       [--lignee-de TITLE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "access/lecture.h"
#include "access/plateforme.h"
#include "frame/etat.h"
#include "output/ligne.h"
#include "probes/focus.h"
#include "probes/lignee.h"
#include "probes/point.h"
#include "zones/passe_complete.h"

using namespace tarmilo;

namespace {

// The native platform, counting the accessibility requests made on elements.
class PlateformeComptee final : public Plateforme {
public:
    // Takes ownership of the wrapped platform. Each override passes its arguments on to it and
    // returns its answer unchanged, so the probes behave as they would on the native platform.
    explicit PlateformeComptee(std::unique_ptr<Plateforme> p) : p_(std::move(p)) {}
    // Public so that mesurer can set it back to zero before each repetition. Requests made between
    // two measurements, by trouver or passeComplete, are therefore never charged to a probe.
    uint64_t requetes = 0;

    bool processusDeConfiance() override { return p_->processusDeConfiance(); }
    Element creerElementSysteme() override { return p_->creerElementSysteme(); }
    Element creerElementApplication(int32_t pid) override { return p_->creerElementApplication(pid); }
    AXError fixerDelaiMessages(const Element& e, float s) override { return p_->fixerDelaiMessages(e, s); }
    // One batch counts as one request, however many names it carries. The count goes up before the
    // call, so a request that fails is counted too.
    AXError copierValeursMultiples(const Element& e, const std::vector<std::string>& n, ValeurOpt& s) override {
        ++requetes;
        return p_->copierValeursMultiples(e, n, s);
    }
    AXError copierValeur(const Element& e, const std::string& n, ValeurOpt& s) override {
        ++requetes;
        return p_->copierValeur(e, n, s);
    }
    AXError copierNomsAttributs(const Element& e, ValeurOpt& s) override {
        ++requetes;
        return p_->copierNomsAttributs(e, s);
    }
    AXError ecrireValeur(const Element& e, const std::string& n, const Valeur& v) override {
        ++requetes;
        return p_->ecrireValeur(e, n, v);
    }
    AXError copierElementALaPosition(const Element& s, float x, float y, Element& e) override {
        ++requetes;
        return p_->copierElementALaPosition(s, x, y, e);
    }
    AXError pidDeElement(const Element& e, int32_t& pid) override {
        ++requetes;
        return p_->pidDeElement(e, pid);
    }
    // Process, bundle, window-list and clock queries are forwarded without being counted. The time
    // they take still falls inside the milliseconds measured around a probe.
    std::vector<int32_t> listerPids() override { return p_->listerPids(); }
    std::optional<std::string> cheminExecutable(int32_t pid) override { return p_->cheminExecutable(pid); }
    std::optional<std::string> identifiantDeBundle(const std::string& c) override { return p_->identifiantDeBundle(c); }
    std::optional<std::string> executableDeBundle(const std::string& c) override { return p_->executableDeBundle(c); }
    std::string resoudreLiens(const std::string& c) override { return p_->resoudreLiens(c); }
    int signalNul(int32_t pid) override { return p_->signalNul(pid); }
    ListeFenetres copierListeFenetres() override { return p_->copierListeFenetres(); }
    double maintenant() override { return p_->maintenant(); }

private:
    std::unique_ptr<Plateforme> p_;
};

// Needs at least one repetition, because the best and median are read from the samples without an
// empty check; main raises the number to 1 or more.
void mesurer(PlateformeComptee& p, const char* nom, int repetitions, const std::function<void()>& sonde) {
    std::vector<double> ms;
    uint64_t requetes = 0;
    for (int i = 0; i < repetitions; ++i) {
        // Both remembered results are cleared before the clock starts, so each repetition begins
        // from the same state instead of from what the previous one left.
        etat.dernierFocus.reset();
        etat.dernierPoint.reset();
        p.requetes = 0;
        const auto debut = std::chrono::steady_clock::now();
        sonde();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - debut).count());
        // Overwritten each time: the line printed gives the requests of the last repetition,
        // neither a sum nor those of the fastest one.
        requetes = p.requetes;
    }
    // Once sorted, the front is the best time and index size / 2 the median: the third of 5
    // samples, or the upper of the two middle ones when the number is even.
    std::sort(ms.begin(), ms.end());
    std::printf("{\"sonde\":\"%s\",\"meilleur_ms\":%.2f,\"median_ms\":%.2f,\"requetes\":%llu}\n", nom, ms.front(),
                ms[ms.size() / 2], static_cast<unsigned long long>(requetes));
}

// The first element titled `titre` below `e`, depth first, within 40 levels.
Element trouver(const Element& e, const std::string& titre, int niveau = 0) {
    LectureAttributs l = lireAttributs(e, ATTRS_NOEUD);
    if (texte(l.valeurs[1]) == titre) return e;
    // An element at level 40 still has its title compared, but its children are not read. This
    // bounds the recursion on very deep trees.
    if (niveau >= 40 || !l.valeurs[3] || !l.valeurs[3]->tableau()) return nullptr;
    // A match returns at once through all the levels, so later siblings are not requested. Array
    // entries that hold no element are skipped.
    for (const Valeur& v : *l.valeurs[3]->tableau())
        if (const Element* enfant = v.si<Element>())
            if (Element trouve = trouver(*enfant, titre, niveau + 1)) return trouve;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PID [REPETITIONS] [--lignes] [--lignee-de TITLE]\n", argv[0]);
        return 2;
    }
    const int32_t pid = std::atoi(argv[1]);
    int repetitions = 5;
    bool lignes = false;
    const char* titreLignee = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lignes") == 0)
            lignes = true;
        else if (std::strcmp(argv[i], "--lignee-de") == 0 && i + 1 < argc)
            titreLignee = argv[++i];
        else
            repetitions = std::max(1, std::atoi(argv[i]));
    }
    // The counter is installed as the current platform because trouver, passeComplete and the
    // probes are given no platform. Only its address is handed over, so p has to live through all
    // the measurements.
    PlateformeComptee p(creerPlateformeNative());
    installerPlateforme(&p);
    if (!p.processusDeConfiance()) {
        std::fprintf(stderr, "the accessibility bus does not answer\n");
        return 1;
    }
    reinitialiserEtat();
    // Without --lignes the lines are still produced, then dropped here. The length is passed to
    // printf because a string_view need not end with a null character.
    installerDestinationLignes([&](std::string_view l) {
        if (lignes) std::printf("%.*s", static_cast<int>(l.size()), l.data());
    });
    Element app = p.creerElementApplication(pid);
    p.fixerDelaiMessages(app, DELAI_AX);
    etat.appSuivie = app;
    if (titreLignee) {
        // Runs outside mesurer, so the search adds nothing to the figures. A title that is not
        // found is reported and the measurements go on.
        Element e = trouver(app, titreLignee);
        std::printf("%s\n", e ? decrireLignee(e).c_str() : "(no such element)");
    }
    mesurer(p, "focus", repetitions, [&] { sonderParFocus(app); });
    // One unmeasured pass supplies the anchors reused by all the measurements below. The focus
    // probe needs none, so its result is already printed if the bar is missing and the program
    // stops.
    const Passe passe = passeComplete(app);
    if (!passe.ancres.barre) {
        std::fprintf(stderr, "no panel bar in the application of pid %d\n", pid);
        return 1;
    }
    mesurer(p, "point (ancres de la passe)", repetitions, [&] { sonderParPoint(passe.ancres); });
    mesurer(p, "point (sans statut)", repetitions, [&] { sonderParPoint(Ancres{passe.ancres.barre, nullptr}); });
    // Switched on only after the plain point probes are measured, and left on for the lineage that
    // follows.
    reglages.inspecter = true;
    mesurer(p, "point (sans statut, --inspecter)", repetitions, [&] {
        sonderParPoint(Ancres{passe.ancres.barre, nullptr});
    });
    mesurer(p, "lignee de la barre", repetitions, [&] { decrireLignee(passe.ancres.barre); });
    return 0;
}
