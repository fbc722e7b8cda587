// A bus that records what another one answers and delivers: every call forwarded and its
// outcome, every event of a followed tree delivered, with their times, scene by scene, as the
// recordings the simulated bus replays keep them (tests/atspi_simule/enregistrements/).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/linux/atspi_bus.h"
#include "zones/enregistrements.h"

namespace tarmilo::linux_ {

class BusEnregistreur final : public Bus {
public:
    explicit BusEnregistreur(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}

    // What comes next is recorded in a new scene named `nom`; `cycles` and `periode` say how the
    // watch that follows runs, for a replay to run it the same way. The events the last scene was
    // delivered after its last pass began are the new scene's first too: that pass did not take
    // them in, the next one does, in the new scene, as a replay, which delivers a scene's events
    // as it begins, has it do.
    void commencerScene(const std::string& nom, int cycles, double periode);
    // A cycle of the watch begins: its first drain is its pass's.
    void commencerCycle() { passeAttendue_ = true; }
    // Ends the scene in progress with what the core found in it, the zones' URL and title.
    void finirScene(Json zones);
    // The recording: `entete` (format, application, montre...) followed by the connection's
    // unique name and the scenes. In each scene, a call is kept only where its outcome is not
    // the one a replay would give it from the earlier scenes.
    Json enregistrement(Json entete) const;

    bool disponible() override { return bus_->disponible(); }
    std::vector<Reponse> appeler(std::vector<Appel> appels, double delai) override;
    uint64_t allersRetours() const override { return bus_->allersRetours(); }
    AXError lireAccessibilite(double delai, bool& active) override { return bus_->lireAccessibilite(delai, active); }
    AXError fixerAccessibilite(bool active, double delai) override { return bus_->fixerAccessibilite(active, delai); }
    std::set<std::string> suivreArbres(const std::set<std::string>& emetteurs, bool annonces,
                                       std::function<void(const Changement&)> surChangement) override;
    bool suiviComplet() const override { return bus_->suiviComplet(); }
    void vidanger() override;
    int descripteur() const override { return bus_->descripteur(); }
    std::string nomUnique() const override { return bus_->nomUnique(); }
    bool connecte() const override { return bus_->connecte(); }

private:
    struct Scene {
        std::string nom;
        double debut = 0;  // seconds since the first scene began
        int cycles = 0;
        double periode = 0;
        size_t apresPasse = 0;  // the events delivered after its last pass began, from this one on
        Json evenements = Json::array();
        std::vector<Json> reponses;                      // null where a later one had the same outcome
        std::unordered_map<std::string, size_t> places;  // the call and its outcome, to its place in `reponses`
        Json zones = Json::array();
    };

    // Seconds since the scene in progress began.
    double instant() const;
    Scene& scene();
    void noter(Json reponse);

    std::unique_ptr<Bus> bus_;
    bool passeAttendue_ = false;  // the next drain is a pass's
    std::vector<Scene> scenes_;
    std::chrono::steady_clock::time_point premiere_ = std::chrono::steady_clock::now();  // the first scene began
    std::chrono::steady_clock::time_point debut_ = premiere_;                            // the scene in progress began
};

// The text of `valeur` as g_variant_print writes it with its types; "()" for none.
std::string texteVariante(GVariant* valeur);
// The body of `message` as g_variant_print writes it with its types; empty when it has none.
std::string texteCorps(DBusMessage* message);

}  // namespace tarmilo::linux_
