// The protocol's schema (protocol/tarmilo.schema.json) against lines of every kind: the lines
// tarmilo really writes pass, and a line with a member too many, a member missing, renamed or
// of another type, or of an unknown kind, is rejected.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "process/schema_lignes.h"

namespace tarmilo::essai {
namespace {

using json = nlohmann::json;

// One indented line per fault, and an empty string when there is none. Comparing the result with
// "" therefore shows the faults themselves when a line is wrongly rejected.
std::string texte(const std::vector<std::string>& fautes) {
    std::string t;
    for (const auto& f : fautes) t += "\n  " + f;
    return t;
}

// Lines as tarmilo wrote them in real runs: the demo application watched with its panel
// followed, a window without a web view, a run without a desktop session, and the window
// listing with and without windows.
const std::vector<std::string> kLignesReelles = {
    R"j({"type":"etat","confiance":true,"version":"1"})j",
    R"j({"type":"etat","confiance":false,"version":"1"})j",
    R"j({"type":"absent"})j",
    R"j({"type":"info","message":"test de focus — focus : aucun élément (kAXErrorSuccess (0))"})j",
    R"j({"type":"erreur","message":"CGWindowListCopyWindowInfo : aucune liste (pas de session graphique ?)"})j",
    R"j({"type":"zones","pid":29472,"zones":[{"titre":"Catalogue « printemps »","url":"file:///work/proto/build-proto/demo/TarmiloDemo.app/Contents/Resources/catalogue.html","chemin":"AXWindow « Démo tarmilo » › AXGroup › AXGroup › AXGroup › AXScrollArea"}],"passe":{"noeuds":11,"ms":10,"tronque":false}})j",
    R"j({"type":"zones","pid":29788,"zones":[],"passe":{"noeuds":8,"ms":2,"tronque":false}})j",
    R"j({"type":"diagnostic","noeuds":8,"ms":2,"tronque":false,"fenetres":1,"arbre":[{"niv":1,"role":"AXWindow","libelle":"Fixture tarmilo","enfants":1},{"niv":2,"role":"AXGroup","libelle":"","enfants":2}]})j",
    R"j({"type":"panneau","present":true,"premierPlan":true,"occulte":false,"barre":{"x":6,"y":6,"w":799,"h":34},"fenetre":{"x":0,"y":0,"w":1000,"h":700},"pid":29472})j",
    R"j({"type":"panneau","present":false,"premierPlan":false,"occulte":false,"barre":null,"fenetre":null,"pid":null})j",
    R"j({"type":"fenetres","version":"1","ms":4,"fenetres":[{"pid":29472,"app":"tarmilo-demo","numero":4194307,"couche":0,"alpha":1.0,"x":0,"y":0,"w":1000,"h":700}]})j",
    R"j({"type":"fenetres","version":"1","ms":0,"fenetres":[]})j",
};

// Also the basis of the rejection cases below: since each line is accepted as it stands, a
// rejection after a change can be put down to that change.
TEST(Schema, AccepteLesLignesReelles) {
    for (const std::string& ligne : kLignesReelles) EXPECT_EQ(texte(fautesDeLigne(ligne)), "") << ligne;
}

// A valid line changed by `modifier` must be rejected.
struct CasFaux {
    // Used unaltered as the name of the test, so it must be unique in the table and made of
    // letters, digits or underscores.
    std::string nom;
    // Inserting a line in the middle of kLignesReelles would shift these indexes and apply changes
    // to the wrong kind of line; new lines belong at the end.
    size_t ligne;  // index in kLignesReelles
    // A plain function pointer, to which a lambda converts only if it captures nothing.
    void (*modifier)(json&);
};

class SchemaRejette : public ::testing::TestWithParam<CasFaux> {};

TEST_P(SchemaRejette, LigneModifiee) {
    // Each case parses its own copy, so changes never add up from one case to the next. at()
    // throws on an index past the end of the list.
    json j = json::parse(kLignesReelles.at(GetParam().ligne));
    GetParam().modifier(j);
    // The changed object goes back through text, as a line from the child would. Number types
    // survive this: 4242.5 stays a real and "4242" a string. Only the fact of a rejection is
    // checked, not which fault is reported.
    EXPECT_FALSE(fautesDeLigne(j.dump()).empty()) << j.dump();
}

INSTANTIATE_TEST_SUITE_P(Table, SchemaRejette,
                         ::testing::ValuesIn(std::vector<CasFaux>{
                             {"TypeInconnu", 2, [](json& j) { j["type"] = "inconnu"; }},
                             {"SansType", 2, [](json& j) { j.erase("type"); }},
                             {"TypeNonTexte", 2, [](json& j) { j["type"] = 1; }},
                             {"MembreEnTrop", 2, [](json& j) { j["message"] = "x"; }},
                             {"EtatConfianceTexte", 0, [](json& j) { j["confiance"] = "true"; }},
                             {"EtatVersionNombre", 0, [](json& j) { j["version"] = 1; }},
                             {"EtatMembreRenomme", 0,
                              [](json& j) {
                                  // Copies the value under the new name before the old one is
                                  // erased, so the name is all that differs. The line then has one
                                  // member missing and one unknown.
                                  j["confiances"] = j["confiance"];
                                  j.erase("confiance");
                              }},
                             {"InfoMessageNul", 3, [](json& j) { j["message"] = nullptr; }},
                             {"InfoSansMessage", 3, [](json& j) { j.erase("message"); }},
                             {"ErreurMembreEnTrop", 4, [](json& j) { j["code"] = -25204; }},
                             {"ZonesPidTexte", 5, [](json& j) { j["pid"] = "4242"; }},
                             {"ZonesPidReel", 5, [](json& j) { j["pid"] = 4242.5; }},
                             {"ZoneMembreEnTrop", 5, [](json& j) { j["zones"][0]["role"] = "AXWebArea"; }},
                             {"ZoneUrlNulle", 5, [](json& j) { j["zones"][0]["url"] = nullptr; }},
                             {"ZoneSansChemin", 5, [](json& j) { j["zones"][0].erase("chemin"); }},
                             {"ZonesPasseTronqueEntier", 5, [](json& j) { j["passe"]["tronque"] = 0; }},
                             {"ZonesPasseMembreEnTrop", 5, [](json& j) { j["passe"]["fenetres"] = 1; }},
                             {"ZonesNonTableau", 6, [](json& j) { j["zones"] = json::object(); }},
                             {"DiagnosticSansArbre", 7, [](json& j) { j.erase("arbre"); }},
                             {"DiagnosticNiveauTexte", 7, [](json& j) { j["arbre"][1]["niv"] = "2"; }},
                             {"DiagnosticEntreeEnTrop", 7, [](json& j) { j["arbre"][0]["url"] = ""; }},
                             {"PanneauBarreIncomplete", 8, [](json& j) { j["barre"].erase("h"); }},
                             {"PanneauRectangleReel", 8, [](json& j) { j["fenetre"]["x"] = 0.5; }},
                             {"PanneauRectangleEnTrop", 8, [](json& j) { j["barre"]["z"] = 0; }},
                             {"PanneauPresentNul", 9, [](json& j) { j["present"] = nullptr; }},
                             {"PanneauSansPid", 9, [](json& j) { j.erase("pid"); }},
                             {"FenetresVersionNombre", 10, [](json& j) { j["version"] = 1; }},
                             {"FenetreAlphaTexte", 10, [](json& j) { j["fenetres"][0]["alpha"] = "1"; }},
                             {"FenetreSansNumero", 10, [](json& j) { j["fenetres"][0].erase("numero"); }},
                             {"FenetreMembreEnTrop", 10, [](json& j) { j["fenetres"][0]["titre"] = ""; }},
                             {"FenetreXReel", 10, [](json& j) { j["fenetres"][0]["x"] = -20.5; }},
                         }),
                         [](const auto& info) { return info.param.nom; });

// Covers both ways to fail before the schema is consulted. The empty text and the object without
// its closing brace do not parse; the array, the string and null are valid JSON but not objects.
// The unclosed object also shows that a line cut short is not accepted for its readable beginning.
TEST(Schema, RejetteCeQuiNEstPasUnObjet) {
    for (const char* ligne : {"", "[]", "\"etat\"", "{\"type\":\"absent\"", "null"})
        EXPECT_FALSE(fautesDeLigne(ligne).empty()) << ligne;
}

}  // namespace
}  // namespace tarmilo::essai
