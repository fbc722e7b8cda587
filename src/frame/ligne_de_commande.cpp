#include "frame/ligne_de_commande.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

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
