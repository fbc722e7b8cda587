// The core's watch of one application as a recording runs it, and its replays the same way:
// tarmilo's tick over the platform installed, on the application given by its pid (neither looked
// for among the running ones nor checked again: the tick's slow checks are held off), each cycle
// asking for a pass as an announcement of a changed tree does.
#pragma once

#include <cstdint>

#include "zones/enregistrements.h"

namespace tarmilo {

class Surveillance {
public:
    // Over the platform installed, on the application of `pid`; the lines the tick writes are
    // read here rather than written out.
    explicit Surveillance(int32_t pid);
    ~Surveillance();
    Surveillance(const Surveillance&) = delete;
    Surveillance& operator=(const Surveillance&) = delete;

    // One tick with a pass asked for: the full pass, the zones read, the announcements listened
    // to.
    void cycle();
    // The zones last reported, in order, each as {"url", "titre"}; none before the first report.
    const Json& zones() const { return zones_; }

private:
    Json zones_ = Json::array();
};

}  // namespace tarmilo
