#include <gtest/gtest.h>

#include "access/lecture.h"

namespace tarmilo {
namespace {

TEST(Texte, SelonLaSorteDeValeur) {
    struct Cas {
        ValeurOpt valeur;
        std::string attendu;
    };
    const Cas cas[] = {
        {std::nullopt, ""},
        {Valeur("  brut\n "), "  brut\n "},
        {Valeur(Url{"file:///tmp/a%20b.html"}), "file:///tmp/a%20b.html"},
        {Valeur(Url{""}), ""},
        {Valeur(Nombre{3}), ""},
        {Valeur(true), ""},
        {Valeur(Point{1, 2}), ""},
        {Valeur(Tableau{Valeur("x")}), ""},
        {Valeur(ErreurAX{-25205}), ""},
        {Valeur(ValeurAutre{"CFDate"}), ""},
    };
    for (const auto& c : cas) EXPECT_EQ(texte(c.valeur), c.attendu);
}

TEST(Tronquer, Libelles) {
    const std::string quarante = "0123456789012345678901234567890123456789";
    struct Cas {
        std::string entree;
        std::string attendu;
    };
    const Cas cas[] = {
        {"  mot\nautre  ", "mot autre"},
        {"", ""},
        {" \t \u00a0\u3000 ", ""},
        {"\n\nx\n", "x"},
        {quarante, quarante},
        {quarante + "X", quarante + "…"},
        {quarante + " fin", quarante + "…"},
        {"\t" + quarante + "\t", quarante},
        {std::string(20, 'a') + "\n" + std::string(30, 'b'), std::string(20, 'a') + " " + std::string(19, 'b') + "…"},
        {"a\r\nb", "a\r b"},
        // A line feed is a blank before the characters are counted: "\r\n" would be one.
        {[] {
             std::string s;
             for (int i = 0; i < 40; ++i) s += "\r\n";
             return s + "x";
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 20; ++i) s += "\r ";
             return s + "…";
         }()},
        // The cut prefix is not trimmed again.
        {std::string(39, 'a') + "  b", std::string(39, 'a') + " …"},
        // Other control characters stay.
        {"\x01"
         "a\r",
         "\x01"
         "a\r"},
        // Grapheme clusters count as one character each.
        {std::string(39, 'e') + "e\u0301" + "z", std::string(39, 'e') + "e\u0301…"},
        {std::string(38, 'x') + "👩‍👩‍👧‍👦🇫🇷",
         std::string(38, 'x') + "👩‍👩‍👧‍👦🇫🇷"},
        {std::string(39, 'x') + "🇫🇷🇫🇷", std::string(39, 'x') + "🇫🇷…"},
        // Invalid UTF-8 becomes U+FFFD, each invalid byte one character.
        {"a\xff"
         "b",
         "a\uFFFDb"},
        {std::string(40, '\xff'),
         [] {
             std::string s;
             for (int i = 0; i < 40; ++i) s += "\uFFFD";
             return s;
         }()},
    };
    for (const auto& c : cas) EXPECT_EQ(tronquer(c.entree), c.attendu) << c.entree;
}

TEST(Tronquer, TexteEnorme) {
    std::string enorme(4 * 1024 * 1024, 'm');
    EXPECT_EQ(tronquer(enorme), std::string(40, 'm') + "…");
}

TEST(LibelleDe, TitreSinonDescription) {
    const std::string quarante(40, 't');
    struct Cas {
        const char* nom;
        ValeurOpt titre, description;
        std::string attendu;
    };
    const Cas cas[] = {
        {"titre", Valeur(" Titre\n"), Valeur("Desc"), "Titre"},
        {"titre long coupé", Valeur(quarante + "u"), Valeur("Desc"), quarante + "…"},
        {"titre blanc", Valeur(" \t\n "), Valeur(" Desc "), "Desc"},
        {"sans titre", std::nullopt, Valeur("Desc"), "Desc"},
        {"titre d'une autre sorte", Valeur(Nombre{3}), Valeur("Desc"), "Desc"},
        {"description en URL", Valeur(""), Valeur(Url{"file:///a.html"}), "file:///a.html"},
        {"description coupée", std::nullopt, Valeur(quarante + "d"), quarante + "…"},
        {"ni l'un ni l'autre", Valeur(""), Valeur(true), ""},
    };
    for (const Cas& c : cas) EXPECT_EQ(libelleDe(c.titre, c.description), c.attendu) << c.nom;
}

TEST(Utf8Repare, GardeLeValideRemplaceLeReste) {
    EXPECT_EQ(utf8Repare("/Applications/É.app"), "/Applications/É.app");
    EXPECT_EQ(utf8Repare("/a\xc0\xaf"
                         "b"),
              "/a\uFFFD\uFFFDb");
}

}  // namespace
}  // namespace tarmilo
