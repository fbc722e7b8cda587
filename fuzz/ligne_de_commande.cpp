// Fuzz target of the command-line reader. The input is split on NUL bytes into the arguments
// that follow the program name "tarmilo". The reader's answer is compared with a second,
// deliberately plain reading of the same arguments: either the same error message (which
// starts "tarmilo : " and ends with one line feed), the help or the version asked before any
// fault (a text for standard output, ending with one line feed; the version's names it), or the
// same settings, and settings always within their documented ranges.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "frame/ligne_de_commande.h"

namespace {

using tarmilo::Reglages;

[[noreturn]] void echec(const char* quoi) {
    std::fprintf(stderr, "propriété violée : %s\n", quoi);
    std::abort();
}

void verifier(bool condition, const char* quoi) {
    if (!condition) echec(quoi);
}

// An integer written as an optional sign then decimal digits, within [1, max]; leading zeros
// allowed. Digits are accumulated with an early stop, so no overflow is possible.
std::optional<int64_t> entierPositif(const std::string& s, int64_t max) {
    size_t i = 0;
    bool negatif = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negatif = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        const int64_t chiffre = s[i] - '0';
        if (v > (max - chiffre) / 10) return std::nullopt;  // beyond max, or below -max: refused
        v = v * 10 + chiffre;
    }
    if (negatif || v < 1) return std::nullopt;
    return v;
}

struct Attendu {
    std::optional<std::string> erreur;
    std::optional<std::string> demande;  // "--help" (or "-h") or "--version", met before any fault
    Reglages reglages;
};

Attendu lectureModele(const std::vector<std::string>& args) {
    Attendu r;
    Reglages& g = r.reglages;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool aValeur = i + 1 < args.size();
        if (a == "--bundle") {
            if (!aValeur || args[i + 1].empty()) {
                r.erreur = "tarmilo : --bundle attend un identifiant\n";
                return r;
            }
            g.bundles.push_back(args[++i]);
        } else if (a == "--intervalle") {
            auto v = aValeur ? entierPositif(args[i + 1], INT64_MAX) : std::nullopt;
            if (!v) {
                r.erreur = "tarmilo : --intervalle attend un nombre de ms\n";
                return r;
            }
            g.intervalleMs = *v < 100 ? 100 : (*v > 10000 ? 10000 : *v);
            g.intervalleExplicite = true;
            ++i;
        } else if (a == "--pid-app") {
            auto v = aValeur ? entierPositif(args[i + 1], INT32_MAX) : std::nullopt;
            if (!v) {
                r.erreur = "tarmilo : --pid-app attend un pid\n";
                return r;
            }
            g.pidApp = static_cast<int32_t>(*v);
            ++i;
        } else if (a == "--suivre-panneau") {
            g.suivrePanneau = true;
        } else if (a == "--sans-evenements") {
            g.annonces = false;
        } else if (a == "--help" || a == "-h" || a == "--version") {
            r.demande = a == "-h" ? "--help" : a;
            return r;
        } else if (a != "--inspecter") {
            r.erreur = "tarmilo : option inconnue « " + a +
                       " » (--bundle <id>, --intervalle <ms>, --suivre-panneau, --pid-app <pid>, --inspecter)\n";
            return r;
        }
    }
    if (g.bundles.empty()) g.bundles.push_back("com.adobe.PremierePro.26");
    if (g.suivrePanneau && !g.intervalleExplicite) g.intervalleMs = 100;
    for (const std::string& a : args) g.inspecter = g.inspecter || a == "--inspecter";
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    std::vector<std::string> args{"tarmilo"};
    std::string courant;
    for (size_t i = 0; i < taille; ++i) {
        if (donnees[i] == 0) {
            args.push_back(courant);
            courant.clear();
        } else {
            courant.push_back(static_cast<char>(donnees[i]));
        }
    }
    if (taille > 0) args.push_back(courant);

    const bool fenetres = tarmilo::estCommandeFenetres(args);
    verifier(fenetres == (args.size() >= 2 && args[1] == "fenetres"), "estCommandeFenetres");
    // The listing takes over before any option is read: the watching mode's reader never
    // sees those arguments.
    if (fenetres) return 0;

    const tarmilo::ResultatCommande obtenu = tarmilo::lireLigneDeCommande(args);
    const Attendu attendu = lectureModele(args);
    if (obtenu.erreur) {
        const std::string& m = *obtenu.erreur;
        verifier(m.rfind("tarmilo : ", 0) == 0, "message sans « tarmilo : » en tête");
        verifier(!m.empty() && m.back() == '\n', "message sans saut de ligne final");
        verifier(attendu.erreur.has_value(), "erreur sur une ligne de commande valide");
        verifier(m == *attendu.erreur, "message différent de celui attendu");
        return 0;
    }
    verifier(!attendu.erreur, "ligne de commande fautive acceptée");
    verifier(obtenu.sortie.has_value() == attendu.demande.has_value(), "aide ou version");
    if (obtenu.sortie) {
        const std::string& t = *obtenu.sortie;
        verifier(!t.empty() && t.back() == '\n', "texte sans saut de ligne final");
        const bool version = t.rfind("tarmilo ", 0) == 0 && t.find('\n') == t.size() - 1;
        verifier(version == (*attendu.demande == "--version"), "aide et version confondues");
        return 0;
    }

    const Reglages& g = obtenu.reglages;
    const Reglages& m = attendu.reglages;
    verifier(!g.bundles.empty(), "liste de bundles vide");
    for (const std::string& b : g.bundles) verifier(!b.empty(), "bundle vide");
    verifier(g.bundles == m.bundles, "bundles");
    verifier(g.intervalleMs >= 100 && g.intervalleMs <= 10000, "intervalle hors de [100, 10000]");
    verifier(g.intervalleMs == m.intervalleMs, "intervalle");
    verifier(g.intervalleExplicite == m.intervalleExplicite, "intervalleExplicite");
    verifier(g.suivrePanneau == m.suivrePanneau, "suivrePanneau");
    verifier(!g.pidApp || *g.pidApp >= 1, "pid inférieur à 1");
    verifier(g.pidApp == m.pidApp, "pidApp");
    verifier(g.inspecter == m.inspecter, "inspecter");
    verifier(g.annonces == m.annonces, "annonces");
    return 0;
}
