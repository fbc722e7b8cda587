#include "frame/ligne_de_commande.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "frame/constantes.h"
#include "frame/version.h"

namespace tarmilo {
namespace {

constexpr const char* BUNDLE_PAR_DEFAUT = "com.adobe.PremierePro.26";

// An optional "+" or "-" then one or more ASCII digits, and a value within [min, max].
std::optional<int64_t> entierDuTexte(const std::string& s, int64_t min, int64_t max) {
    size_t debut = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (debut == s.size()) return std::nullopt;
    if (!std::all_of(s.begin() + static_cast<long>(debut), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::string chiffres = (s[0] == '-' ? "-" : "") + s.substr(debut);
    int64_t v = 0;
    auto [fin, ec] = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), v);
    if (ec != std::errc{} || fin != chiffres.data() + chiffres.size() || v < min || v > max) return std::nullopt;
    return v;
}

std::string messageOptionInconnue(const std::string& argument) {
    return "tarmilo : option inconnue « " + argument +
           " » (--bundle <id>, --intervalle <ms>, --suivre-panneau, --pid-app <pid>, --inspecter)\n";
}

const char* const AIDE =
    "usage : tarmilo [--bundle <id>]... [--intervalle <ms>] [--suivre-panneau] [--pid-app <pid>]\n"
    "                [--inspecter] [--sans-evenements]\n"
    "        tarmilo fenetres\n"
    "        tarmilo --help | -h | --version\n"
    "\n"
    "Surveille une application par l'interface d'accessibilité et écrit sur la sortie standard une\n"
    "ligne JSON à chaque changement de ses zones web ; se termine quand l'entrée standard se ferme.\n"
    "\n"
    "  --bundle <id>       identifiant du bundle de l'application (répétable ;\n"
    "                      com.adobe.PremierePro.26 par défaut)\n"
    "  --intervalle <ms>   période de surveillance, de 100 à 10000 ms (500 par défaut, 100 avec\n"
    "                      --suivre-panneau) ; une valeur hors de ces bornes y est ramenée\n"
    "                      (5 donne 100, 99999999999 donne 10000)\n"
    "  --suivre-panneau    suit aussi le panneau de l'application : lignes « panneau »\n"
    "  --pid-app <pid>     un processus compagnon : au premier plan il compte comme l'application,\n"
    "                      et ne couvre jamais la barre\n"
    "  --inspecter         décrit les points sondés quand aucune zone web n'est trouvée\n"
    "  --sans-evenements   ignore les annonces de l'application : un tick par période\n"
    "  fenetres            liste une fois les fenêtres à l'écran (une ligne « fenetres »)\n"
    "  -h, --help          affiche cette aide\n"
    "  --version           affiche la version\n"
    "\n"
    "Manuel : man tarmilo (dans les sources, man -l docs/tarmilo.1), qui dit où sont installés le\n"
    "protocole des lignes et son schéma JSON.\n";

std::string texteVersion() {
    return std::string("tarmilo ") + VERSION_PROGRAMME + " (protocole " + std::string(VERSION_PROTOCOLE) + ")\n";
}

}  // namespace

bool estCommandeFenetres(const std::vector<std::string>& arguments) {
    return arguments.size() >= 2 && arguments[1] == "fenetres";
}

ResultatCommande lireLigneDeCommande(const std::vector<std::string>& arguments) {
    ResultatCommande r;
    Reglages& g = r.reglages;
    auto echec = [&r](std::string message) {
        r.erreur = std::move(message);
        return r;
    };
    auto afficher = [&r](std::string texte) {
        r.sortie = std::move(texte);
        return r;
    };
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const std::string* valeur = i + 1 < arguments.size() ? &arguments[i + 1] : nullptr;
        if (a == "--bundle") {
            if (!valeur || valeur->empty()) return echec("tarmilo : --bundle attend un identifiant\n");
            g.bundles.push_back(*valeur);
            ++i;
        } else if (a == "--intervalle") {
            auto ms = valeur ? entierDuTexte(*valeur, 1, std::numeric_limits<int64_t>::max()) : std::nullopt;
            if (!ms) return echec("tarmilo : --intervalle attend un nombre de ms\n");
            g.intervalleMs = std::clamp<int64_t>(*ms, 100, 10000);
            g.intervalleExplicite = true;
            ++i;
        } else if (a == "--suivre-panneau") {
            g.suivrePanneau = true;
        } else if (a == "--pid-app") {
            auto pid = valeur ? entierDuTexte(*valeur, 1, std::numeric_limits<int32_t>::max()) : std::nullopt;
            if (!pid) return echec("tarmilo : --pid-app attend un pid\n");
            g.pidApp = static_cast<int32_t>(*pid);
            ++i;
        } else if (a == "--sans-evenements") {
            g.annonces = false;
        } else if (a == "--help" || a == "-h") {
            return afficher(AIDE);
        } else if (a == "--version") {
            return afficher(texteVersion());
        } else if (a != "--inspecter") {
            return echec(messageOptionInconnue(a));
        }
    }
    if (g.bundles.empty()) g.bundles.push_back(BUNDLE_PAR_DEFAUT);
    if (g.suivrePanneau && !g.intervalleExplicite) g.intervalleMs = 100;
    g.inspecter = std::find(arguments.begin(), arguments.end(), "--inspecter") != arguments.end();
    return r;
}

}  // namespace tarmilo
