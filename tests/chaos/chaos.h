// The chaos run: tarmilo's watching driven tick after tick over a simulated desktop that a
// seeded random source keeps upsetting. Applications start and end (the same bundle twice at
// once, process ids reused), their trees change between ticks and during them, any request
// may fail (time-outs, vanished elements, access withdrawn, values of the wrong kind, huge
// texts and invalid UTF-8, parent cycles), trust comes and goes, the clock jumps forward and
// backward, with and without panel following. The run is a series of tarmilo runs
// ("episodes"), each with settings of its own.
//
// Checked on every line: valid against the protocol's schema; "etat" first; a line written
// only on change never repeats the last one of its kind, unless what it is compared with was
// reset in between (trust gained, target dropped or adopted). Checked on every tick: nothing
// thrown; the platform requests within the bounds of bornes_requetes.h; tarmilo's state of
// bounded size; a change of trust reported once the clock has moved on by the slow checks'
// period from it, whatever it did before. Checked between episodes: the memory in use does
// not grow.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarmilo::chaos {

struct Bilan {
    uint64_t graine = 0;
    uint64_t ticks = 0;
    uint64_t episodes = 0;
    std::map<std::string, uint64_t> lignes;  // lines written, by type
    uint64_t requetesMax = 0;                // most requests made in one tick
    std::optional<std::string> faute;        // the first invariant broken, where and how
};

// The checks of the lines of one run of tarmilo, from its first line on.
class ControleLignes {
public:
    // One line as written (with its line feed): what is wrong with it, or none.
    std::optional<std::string> lire(std::string_view octets);
    // The lines read, by type.
    const std::map<std::string, uint64_t>& parType() const { return parType_; }
    // The trust the last "etat" line reported.
    std::optional<bool> confiance() const { return confiance_; }

private:
    // Lines recalled with a fault, the oldest first.
    static constexpr size_t LIGNES_RAPPELEES = 6;

    std::optional<std::string> verifier(std::string_view octets);
    void oublierSelon(const nlohmann::json& ligne);

    size_t nombre_ = 0;
    std::map<std::string, nlohmann::json> dernieres_;  // the last line of each family written on change
    std::map<std::string, uint64_t> parType_;
    std::deque<std::string> recentes_;  // the beginning of the last lines read
    std::optional<bool> confiance_;
};

// Runs `ticks` ticks from `graine`; stops at the first broken invariant. The same seed gives
// the same run.
Bilan courir(uint64_t graine, uint64_t ticks);

// The figures of a run on a few lines, the seed first.
std::string resume(const Bilan& bilan);

}  // namespace tarmilo::chaos
