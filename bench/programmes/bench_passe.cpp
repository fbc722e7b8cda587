// The cost of one full pass over simulated trees, against the cost of the platform requests
// the same walk makes, replayed alone. The difference is the pass's own work: paths, labels,
// anchors and inspection entries.
#include <benchmark/benchmark.h>

#include <memory>

#include "access/lecture.h"
#include "frame/etat.h"
#include "platform/simule/bureau_simule.h"
#include "zones/passe_complete.h"

namespace tarmilo {

// An application of about `taille` elements: windows of nested groups (four children each)
// with titled buttons, text fields and, now and then, a web area.
struct Arbre {
    BureauSimule bureau;
    Element application;
    std::vector<Element> ordre;  // the elements a pass requests, in its order

    explicit Arbre(int taille) {
        installerPlateforme(&bureau);
        reinitialiserEtat();
        application = bureau.application(4242);
        int restants = taille - 1;
        std::vector<Element> parents;
        for (int f = 0; f < 4 && restants > 0; ++f, --restants)
            parents.push_back(bureau.enfant(application, "AXWindow", "Fenêtre " + std::to_string(f)));
        for (size_t i = 0; restants > 0; ++i) {
            const Element parent = parents[i];
            for (int k = 0; k < 4 && restants > 0; ++k, --restants) {
                int n = taille - restants;
                if (n % 97 == 0) {
                    bureau.enfant(parent, "AXWebArea", "Page " + std::to_string(n));
                } else if (n % 5 == 0) {
                    bureau.enfant(parent, "AXButton", "Bouton numéro " + std::to_string(n));
                } else if (n % 7 == 0) {
                    bureau.enfant(parent, "AXTextField");
                } else {
                    Element g = bureau.enfant(parent, "AXGroup", n % 3 ? "" : "Groupe « " + std::to_string(n) + " »");
                    bureau.fixer(g, "AXDescription", Valeur("description du groupe"));
                    parents.push_back(g);
                }
            }
        }
        bureau.fixer(application, "AXWindows", Valeur(Tableau{}));
        bureau.avantRequete = [this](const Element& e) { ordre.push_back(e); };
        Passe p = passeComplete(application);
        bureau.avantRequete = nullptr;
        if (p.tronque || p.erreur) std::abort();
    }
    ~Arbre() { installerPlateforme(nullptr); }
};

void BM_PasseComplete(benchmark::State& state) {
    Arbre arbre(static_cast<int>(state.range(0)));
    int64_t noeuds = 0;
    for (auto _ : state) {
        Passe p = passeComplete(arbre.application);
        noeuds = p.noeuds;
        benchmark::DoNotOptimize(p);
    }
    state.counters["noeuds"] = static_cast<double>(noeuds);
    state.SetItemsProcessed(state.iterations() * noeuds);
}

// The same requests, in the same order, with nothing done with their answers.
[[gnu::noinline]] void rejouerRequetes(Arbre& arbre) {
    Plateforme& p = arbre.bureau;
    for (const Element& e : arbre.ordre) {
        ValeurOpt valeurs;
        benchmark::DoNotOptimize(p.copierValeursMultiples(e, ATTRS_NOEUD, valeurs));
        benchmark::DoNotOptimize(valeurs);
    }
    ValeurOpt fenetres;
    benchmark::DoNotOptimize(p.copierValeur(arbre.application, "AXWindows", fenetres));
}

// The same requests made through the batch read of the system (`lireAttributs`), whose
// answers the pass then uses.
[[gnu::noinline]] void rejouerLectures(Arbre& arbre) {
    LectureAttributs l;
    for (const Element& e : arbre.ordre) {
        lireAttributs(e, ATTRS_NOEUD, l);
        benchmark::DoNotOptimize(l);
    }
    ValeurOpt fenetres;
    benchmark::DoNotOptimize(arbre.bureau.copierValeur(arbre.application, "AXWindows", fenetres));
}

namespace {

void BM_RequetesSeules(benchmark::State& state) {
    Arbre arbre(static_cast<int>(state.range(0)));
    for (auto _ : state) rejouerRequetes(arbre);
    state.counters["noeuds"] = static_cast<double>(arbre.ordre.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(arbre.ordre.size()));
}

void BM_LecturesSeules(benchmark::State& state) {
    Arbre arbre(static_cast<int>(state.range(0)));
    for (auto _ : state) rejouerLectures(arbre);
    state.counters["noeuds"] = static_cast<double>(arbre.ordre.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(arbre.ordre.size()));
}

BENCHMARK(BM_PasseComplete)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RequetesSeules)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LecturesSeules)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarmilo

// `bench_passe --une-fois N`: one pass and one replay over a tree of N elements, outside the
// benchmark library, for instruction counts (bench/passe_instructions.sh).
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--une-fois") {
        tarmilo::Arbre arbre(std::stoi(argv[2]));
        benchmark::DoNotOptimize(tarmilo::passeComplete(arbre.application));
        tarmilo::rejouerRequetes(arbre);
        tarmilo::rejouerLectures(arbre);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
