#include "access/lecture.h"

#include <algorithm>

#include <utf8proc.h>

#include "access/plateforme.h"

namespace tarmilo {

LectureAttributs lireAttributs(const Element& element, const std::vector<std::string>& noms) {
    LectureAttributs l;
    lireAttributs(element, noms, l);
    return l;
}

void lireAttributs(const Element& element, const std::vector<std::string>& noms, LectureAttributs& l) {
    ValeurOpt retour;
    l.erreur = plateforme().copierValeursMultiples(element, noms, retour);
    l.valeurs.assign(noms.size(), std::nullopt);
    l.erreurs.assign(noms.size(), l.erreur);
    if (l.erreur != kAXErrorSuccess) return;
    if (!retour || !retour->tableau()) return;
    // The answer is usually ours alone: its values are then moved rather than copied.
    Tableau* exclusif = retour->tableauExclusif();
    const Tableau& entrees = *retour->tableau();
    for (size_t i = 0; i < entrees.size() && i < noms.size(); ++i) {
        if (auto e = entrees[i].si<ErreurAX>()) {
            l.erreurs[i] = e->code;
            continue;
        }
        if (geometrieAdmise(entrees[i]))
            l.valeurs[i] = exclusif ? std::move((*exclusif)[i]) : entrees[i];
        else
            l.valeurs[i] = ValeurAutre{"AXValue"};
        l.erreurs[i] = kAXErrorSuccess;
    }
}

Element elementDe(const ValeurOpt& valeur) {
    const Element* e = valeur ? valeur->si<Element>() : nullptr;
    return e ? *e : nullptr;
}

Parent lireParent(const Element& element) {
    LectureAttributs l = lireAttributs(element, {"AXParent"});
    Parent p{elementDe(l.valeurs[0])};
    const AXError code = l.erreurs[0];
    p.sommet = !p.element && l.erreur == kAXErrorSuccess &&
               (code == kAXErrorSuccess || code == kAXErrorNoValue || code == kAXErrorAttributeUnsupported);
    return p;
}

std::string_view texteVue(const ValeurOpt& valeur) {
    if (!valeur) return {};
    if (auto s = valeur->si<std::string>()) return *s;
    if (auto u = valeur->si<Url>()) return u->absolue;
    return {};
}

std::string texte(const ValeurOpt& valeur) { return std::string(texteVue(valeur)); }

namespace {

// Code points of a UTF-8 text; an invalid byte becomes U+FFFD.
std::vector<utf8proc_int32_t> decoder(std::string_view s) {
    std::vector<utf8proc_int32_t> points;
    points.reserve(s.size());
    auto p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    utf8proc_ssize_t reste = static_cast<utf8proc_ssize_t>(s.size());
    while (reste > 0) {
        utf8proc_int32_t cp;
        utf8proc_ssize_t n = utf8proc_iterate(p, reste, &cp);
        if (n < 1) {
            cp = 0xFFFD;
            n = 1;
        }
        points.push_back(cp);
        p += n;
        reste -= n;
    }
    return points;
}

void encoder(utf8proc_int32_t cp, std::string& sortie) {
    utf8proc_uint8_t tampon[4];
    utf8proc_ssize_t n = utf8proc_encode_char(cp, tampon);
    sortie.append(reinterpret_cast<const char*>(tampon), static_cast<size_t>(n));
}

bool estBlanc(utf8proc_int32_t cp) { return cp == 0x09 || utf8proc_category(cp) == UTF8PROC_CATEGORY_ZS; }

// Labels are mostly plain ASCII with no carriage return: one byte per user-perceived character.
bool asciiSimple(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

std::string tronquerAscii(std::string_view s) {
    auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    while (!s.empty() && blanc(s.front())) s.remove_prefix(1);
    while (!s.empty() && blanc(s.back())) s.remove_suffix(1);
    bool coupe = s.size() > static_cast<size_t>(LONGUEUR_LIBELLE);
    std::string sortie(coupe ? s.substr(0, static_cast<size_t>(LONGUEUR_LIBELLE)) : s);
    std::replace(sortie.begin(), sortie.end(), '\n', ' ');
    if (coupe) sortie += "…";
    return sortie;
}

}  // namespace

std::string utf8Repare(std::string_view brut) {
    std::string sortie;
    sortie.reserve(brut.size());
    for (utf8proc_int32_t cp : decoder(brut)) encoder(cp, sortie);
    return sortie;
}

std::string tronquer(std::string_view brut) {
    if (asciiSimple(brut)) return tronquerAscii(brut);
    std::vector<utf8proc_int32_t> points = decoder(brut);
    // Line feeds become spaces before the clusters are counted: "\r\n" is one cluster, but
    // "\r " that the label holds is two.
    std::replace(points.begin(), points.end(), utf8proc_int32_t{0x0A}, utf8proc_int32_t{0x20});
    size_t debut = 0, fin = points.size();
    while (debut < fin && estBlanc(points[debut])) ++debut;
    while (fin > debut && estBlanc(points[fin - 1])) --fin;

    std::string sortie;
    utf8proc_int32_t etatCoupure = 0;
    int64_t caracteres = 0;
    for (size_t i = debut; i < fin; ++i) {
        bool nouveau = i == debut || utf8proc_grapheme_break_stateful(points[i - 1], points[i], &etatCoupure);
        if (nouveau && ++caracteres > LONGUEUR_LIBELLE) {
            sortie += "…";
            return sortie;
        }
        encoder(points[i], sortie);
    }
    return sortie;
}

std::string libelleDe(const ValeurOpt& titre, const ValeurOpt& description) {
    std::string libelle = tronquer(texteVue(titre));
    return libelle.empty() ? tronquer(texteVue(description)) : libelle;
}

}  // namespace tarmilo
