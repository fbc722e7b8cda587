/*
 * Checks a line of tarmilo's output in two steps: it must parse as one JSON object, then satisfy
 * the schema, which is loaded by the first line that gets that far and shared by later checks.
 * fautesDeLigne returns the faults and changes no count; verifierLigne builds on it, turning
 * faults into a failure of the running test and adding an accepted line to the global counters.
 * Those counters are written out by their destructor, when the program's static objects are
 * destroyed.
 */
#include "process/schema_lignes.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

namespace tarmilo::essai {
namespace {

const char* cheminSchema() {
    // A variable set to an empty string counts as unset, and the path given at build time is used.
    if (const char* chemin = std::getenv("TARMILO_SCHEMA"); chemin && *chemin) return chemin;
    return TARMILO_SCHEMA;
}

// The schema, read once; a schema that cannot be read or parsed ends the tests at once.
const valijson::Schema& schema() {
    static const std::unique_ptr<valijson::Schema> lu = [] {
        std::ifstream fichier(cheminSchema());
        if (!fichier) throw std::runtime_error(std::string("cannot read the schema ") + cheminSchema());
        const nlohmann::json document = nlohmann::json::parse(fichier);
        auto s = std::make_unique<valijson::Schema>();
        valijson::SchemaParser analyseur(valijson::SchemaParser::kDraft7);
        valijson::adapters::NlohmannJsonAdapter adaptateur(document);
        analyseur.populateSchema(adaptateur, *s);
        return s;
    }();
    return *lu;
}

// Lines counted by type, appended to $TARMILO_COMPTE_LIGNES when the test program ends.
struct Compteurs {
    std::map<std::string, long> parType;
    ~Compteurs() {
        const char* fichier = std::getenv("TARMILO_COMPTE_LIGNES");
        if (!fichier || !*fichier || parType.empty()) return;
        std::ostringstream texte;
        for (const auto& [type, n] : parType) texte << type << ' ' << n << '\n';
        std::ofstream(fichier, std::ios::app) << texte.str();
    }
};
Compteurs compteurs;

}  // namespace

std::vector<std::string> fautesDeLigne(const std::string& ligne) {
    // With exceptions turned off, malformed text gives a discarded value instead of a throw, so it
    // is reported as a fault like any other.
    const nlohmann::json json = nlohmann::json::parse(ligne, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return {"not one JSON object"};
    valijson::Validator validateur;  // strong types: 1.0 is not an integer, "1" not a number
    valijson::ValidationResults resultats;
    valijson::adapters::NlohmannJsonAdapter cible(json);
    if (validateur.validate(schema(), cible, &resultats)) return {};
    std::vector<std::string> fautes;
    valijson::ValidationResults::Error erreur;
    while (resultats.popError(erreur)) {
        std::string ou;
        for (const std::string& c : erreur.context) ou += c;
        fautes.push_back(ou + ": " + erreur.description);
    }
    return fautes;
}

void verifierLigne(const std::string& ligne) {
    const std::vector<std::string> fautes = fautesDeLigne(ligne);
    if (fautes.empty()) {
        // Parses the line a second time for its type. at() and get() throw on a missing or
        // non-string type, so this relies on the schema having rejected such lines.
        ++compteurs.parType[nlohmann::json::parse(ligne).at("type").get<std::string>()];
        return;
    }
    std::string texte;
    for (const std::string& f : fautes) texte += "\n  " + f;
    ADD_FAILURE() << "a line of tarmilo that the protocol's schema rejects: " << ligne << texte;
}

}  // namespace tarmilo::essai
