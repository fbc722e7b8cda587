// Fuzz target of the text helpers and the line writer. The input gives one text for
// `texte`, `utf8Repare` and `tronquer`, then the keys and values of one line. Checked:
// - `texte` hands strings and addresses back unchanged, and "" for anything else;
// - `utf8Repare` gives valid UTF-8, leaves valid text alone, and is idempotent;
// - `tronquer` gives exactly the label of a plain reading (line feeds become spaces, tabs
//   and space separators trimmed, at most LONGUEUR_LIBELLE extended grapheme clusters then
//   "…"), in valid UTF-8 without a line feed;
// - every serialised line is one line ending with "\n", valid UTF-8, with no raw control
//   character, no escaped slash and no escape but those of control characters; it parses
//   back as JSON with the same keys in the same order, and the same values where they were
//   valid UTF-8.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <utf8proc.h>

#include "access/lecture.h"
#include "frame/constantes.h"
#include "output/ligne.h"

namespace {

using tarmilo::Json;

[[noreturn]] void echec(const char* quoi) {
    std::fprintf(stderr, "propriété violée : %s\n", quoi);
    std::abort();
}

void verifier(bool condition, const char* quoi) {
    if (!condition) echec(quoi);
}

// The code points of a text, or false when it is not valid UTF-8.
bool decoderStrict(std::string_view s, std::vector<utf8proc_int32_t>& points) {
    points.clear();
    auto p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    auto reste = static_cast<utf8proc_ssize_t>(s.size());
    while (reste > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, reste, &cp);
        if (n < 1) return false;
        points.push_back(cp);
        p += n;
        reste -= n;
    }
    return true;
}

bool utf8Valide(std::string_view s) {
    std::vector<utf8proc_int32_t> points;
    return decoderStrict(s, points);
}

std::string encoder(const std::vector<utf8proc_int32_t>& points, size_t debut, size_t fin) {
    std::string sortie;
    for (size_t i = debut; i < fin; ++i) {
        utf8proc_uint8_t tampon[4];
        utf8proc_ssize_t n = utf8proc_encode_char(points[i], tampon);
        sortie.append(reinterpret_cast<const char*>(tampon), static_cast<size_t>(n));
    }
    return sortie;
}

// Where each extended grapheme cluster of the code points begins.
std::vector<size_t> debutsDeGraphemes(const std::vector<utf8proc_int32_t>& points) {
    std::vector<size_t> debuts;
    utf8proc_int32_t etat = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == 0 || utf8proc_grapheme_break_stateful(points[i - 1], points[i], &etat)) debuts.push_back(i);
    }
    return debuts;
}

bool blanc(utf8proc_int32_t cp) { return cp == 0x09 || utf8proc_category(cp) == UTF8PROC_CATEGORY_ZS; }

const std::string kEllipse = "…";

// The label of a text, step by step: repair, line feeds to spaces, trim, count, cut.
std::string libelleAttendu(std::string_view brut) {
    std::vector<utf8proc_int32_t> points;
    verifier(decoderStrict(tarmilo::utf8Repare(brut), points), "utf8Repare : UTF-8 invalide");
    for (auto& cp : points) {
        if (cp == 0x0A) cp = 0x20;
    }
    size_t debut = 0, fin = points.size();
    while (debut < fin && blanc(points[debut])) ++debut;
    while (fin > debut && blanc(points[fin - 1])) --fin;
    std::vector<utf8proc_int32_t> garde(points.begin() + static_cast<long>(debut),
                                        points.begin() + static_cast<long>(fin));
    std::vector<size_t> debuts = debutsDeGraphemes(garde);
    if (debuts.size() <= static_cast<size_t>(tarmilo::LONGUEUR_LIBELLE)) return encoder(garde, 0, garde.size());
    return encoder(garde, 0, debuts[static_cast<size_t>(tarmilo::LONGUEUR_LIBELLE)]) + kEllipse;
}

void verifierTextes(const std::string& s) {
    verifier(tarmilo::texte(tarmilo::Valeur(s)) == s, "texte d'une chaîne");
    verifier(tarmilo::texte(tarmilo::Valeur(tarmilo::Url{s})) == s, "texte d'une adresse");
    verifier(tarmilo::texte(tarmilo::Valeur(tarmilo::Nombre{static_cast<double>(s.size())})).empty(),
             "texte d'un nombre");
    verifier(tarmilo::texte(std::nullopt).empty(), "texte d'une valeur absente");

    const std::string repare = tarmilo::utf8Repare(s);
    verifier(utf8Valide(repare), "utf8Repare : UTF-8 invalide");
    verifier(!utf8Valide(s) || repare == s, "utf8Repare change un texte valide");
    verifier(tarmilo::utf8Repare(repare) == repare, "utf8Repare n'est pas idempotent");

    const std::string libelle = tarmilo::tronquer(s);
    verifier(utf8Valide(libelle), "tronquer : UTF-8 invalide");
    verifier(libelle.find('\n') == std::string::npos, "tronquer : saut de ligne");
    std::string_view corps = libelle;
    if (corps.ends_with(kEllipse)) corps.remove_suffix(kEllipse.size());
    std::vector<utf8proc_int32_t> points;
    decoderStrict(corps, points);
    verifier(debutsDeGraphemes(points).size() <= static_cast<size_t>(tarmilo::LONGUEUR_LIBELLE),
             "tronquer : plus de LONGUEUR_LIBELLE caractères");
    verifier(libelle == libelleAttendu(s), "tronquer : libellé différent de celui attendu");
}

// One value of the line, of a kind the input chooses; strings may hold any bytes.
Json valeur(FuzzedDataProvider& f, int profondeur) {
    switch (f.ConsumeIntegralInRange<int>(0, 9)) {
        case 0: return f.ConsumeRandomLengthString(64);
        case 1: return tarmilo::tronquer(f.ConsumeRandomLengthString(128));
        case 2: return tarmilo::utf8Repare(f.ConsumeRandomLengthString(64));
        case 3: return tarmilo::texte(tarmilo::Valeur(tarmilo::Url{f.ConsumeRandomLengthString(64)}));
        case 4: return f.ConsumeIntegral<int64_t>();
        case 5: {
            double d = f.ConsumeFloatingPoint<double>();
            return std::isfinite(d) ? Json(d) : Json(nullptr);
        }
        case 6: return f.ConsumeBool();
        case 7: return nullptr;
        case 8: {
            Json tableau = Json::array();
            const int n = profondeur < 4 ? f.ConsumeIntegralInRange<int>(0, 4) : 0;
            for (int i = 0; i < n; ++i) tableau.push_back(valeur(f, profondeur + 1));
            return tableau;
        }
        default: {
            Json objet = Json::object();
            const int n = profondeur < 4 ? f.ConsumeIntegralInRange<int>(0, 4) : 0;
            for (int i = 0; i < n; ++i)
                objet[tarmilo::utf8Repare(f.ConsumeRandomLengthString(16))] = valeur(f, profondeur + 1);
            return objet;
        }
    }
}

// Whether every string of a value is valid UTF-8; counts the slashes of its strings and keys.
bool toutValide(const Json& j, size_t& barres) {
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        barres += static_cast<size_t>(std::count(s.begin(), s.end(), '/'));
        return utf8Valide(s);
    }
    bool valide = true;
    if (j.is_object()) {
        for (const auto& [cle, v] : j.items()) {
            barres += static_cast<size_t>(std::count(cle.begin(), cle.end(), '/'));
            valide = toutValide(v, barres) && valide;
        }
    } else if (j.is_array()) {
        for (const auto& v : j) valide = toutValide(v, barres) && valide;
    }
    return valide;
}

// The same text once each U+FFFD is taken out: what a repair keeps of the valid characters.
std::string sansRemplacement(std::string_view s) {
    std::string sortie(s);
    for (size_t p; (p = sortie.find("\xEF\xBF\xBD")) != std::string::npos;) sortie.erase(p, 3);
    return sortie;
}

void verifierLigne(const Json& ligne) {
    auto octets = tarmilo::serialiserLigne(ligne);
    verifier(octets.has_value(), "ligne non sérialisée");
    const std::string& l = *octets;
    verifier(!l.empty() && l.back() == '\n', "ligne sans saut de ligne final");
    for (size_t i = 0; i + 1 < l.size(); ++i) {
        verifier(static_cast<unsigned char>(l[i]) >= 0x20, "caractère de contrôle brut dans la ligne");
    }
    verifier(utf8Valide(l), "ligne en UTF-8 invalide");
    // Escapes: only those of control characters, never an escaped slash or a \u of a
    // character that UTF-8 writes as it is.
    for (size_t i = 0; i < l.size(); ++i) {
        if (l[i] != '\\') continue;
        verifier(i + 1 < l.size(), "échappement tronqué");
        const char c = l[i + 1];
        verifier(c != '/', "barre oblique échappée");
        if (c == 'u') {
            verifier(i + 6 <= l.size(), "échappement \\u tronqué");
            const unsigned long point = std::strtoul(l.substr(i + 2, 4).c_str(), nullptr, 16);
            verifier(point < 0x20, "échappement \\u d'un caractère qui n'est pas de contrôle");
            i += 5;
        } else {
            ++i;
        }
    }

    Json relu;
    try {
        relu = Json::parse(l);
    } catch (const Json::exception&) {
        echec("la ligne ne se relit pas comme du JSON");
    }
    verifier(relu.is_object() && relu.size() == ligne.size(), "objet relu de taille différente");
    size_t barresOrigine = 0, barresRelu = 0;
    const bool valide = toutValide(ligne, barresOrigine);
    toutValide(relu, barresRelu);
    verifier(static_cast<size_t>(std::count(l.begin(), l.end(), '/')) == barresRelu,
             "barres obliques de la ligne et du texte relu");
    if (valide) {
        verifier(relu == ligne, "ligne relue différente de l'originale");
        verifier(barresOrigine == barresRelu, "barres obliques perdues");
        return;
    }
    auto it = ligne.begin();
    auto itRelu = relu.begin();
    for (; it != ligne.end(); ++it, ++itRelu) {
        verifier(it.key() == itRelu.key(), "clés relues différentes");
        size_t ignore = 0;
        if (toutValide(*it, ignore)) {
            verifier(*it == *itRelu, "valeur valide changée");
        } else if (it->is_string()) {
            verifier(itRelu->is_string(), "chaîne relue d'un autre type");
            verifier(sansRemplacement(tarmilo::utf8Repare(it->get_ref<const std::string&>())) ==
                         sansRemplacement(itRelu->get_ref<const std::string&>()),
                     "réparation : caractères valides perdus ou ajoutés");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    FuzzedDataProvider f(donnees, taille);
    verifierTextes(f.ConsumeRandomLengthString(4096));

    Json ligne = Json::object();
    while (f.remaining_bytes() > 0 && ligne.size() < 32) {
        ligne[tarmilo::utf8Repare(f.ConsumeRandomLengthString(24))] = valeur(f, 0);
    }
    verifierLigne(ligne);
    return 0;
}
