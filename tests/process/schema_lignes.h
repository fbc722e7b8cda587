// Every line tarmilo writes, checked against the protocol's JSON Schema
// (protocol/tarmilo.schema.json) with valijson, and counted by its "type".
#pragma once

#include <string>
#include <vector>

namespace tarmilo::essai {

// What the schema finds wrong with one line (its bytes, without the line feed): empty when the
// line is one JSON object that the schema accepts. Nothing is counted.
std::vector<std::string> fautesDeLigne(const std::string& ligne);

// Checks one line of tarmilo's standard output: a line the schema rejects fails the running
// test. Valid lines are counted by type; with $TARMILO_COMPTE_LIGNES set, the counts are
// appended to that file at exit, one "<type> <count>" line each.
void verifierLigne(const std::string& ligne);

}  // namespace tarmilo::essai
