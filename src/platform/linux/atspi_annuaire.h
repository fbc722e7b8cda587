// The bus names behind the elements (atspi_annuaire.cpp): the process of each name, its unique
// owner, its toolkit, the application each tree belongs to, and the messaging timeout of each
// element; what the bus daemon and the registry tell, asked once and kept while it holds.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_references.h"

namespace tarmilo::linux_ {

inline constexpr double DELAI_DEFAUT = 0.2;     // seconds: the messaging timeout until one is set
inline constexpr int PROFONDEUR_PLUGS = 4;      // most embedded trees crossed looking for the focus
inline constexpr size_t NOMS_CONNUS_MAX = 256;  // bus names and processes known before those gone are looked for

class Annuaire {
public:
    explicit Annuaire(Bus& bus) : bus_(bus) {}

    // Forgets what was learnt of the bus: a new connection starts afresh. The timeouts set on
    // the system-wide element and on applications stay.
    void oublier();
    // Forgets the names that left the bus and the processes that ended, once they are many.
    void oublierLesPartis();

    // How many bus names and processes are known, in all the tables.
    size_t taille() const;

    // The unique name that owns `nom` (asked once); `nom` itself when it is unique or has none.
    std::string proprietaire(const std::string& nom);
    // The process behind bus name `nomBus`.
    AXError pidConnexion(const std::string& nomBus, int32_t& pid);
    // The bus name under which process `pid` registered its application.
    AXError busPourPid(int32_t pid, std::string& sortie, bool rafraichir);
    // The process of the application that shows the tree `r` belongs to.
    AXError pidApplication(const Ref& r, int32_t& pid, int profondeur = PROFONDEUR_PLUGS);

    // The toolkit of the application behind `nomBus` (its ToolkitName, empty when it has none),
    // or none while it is not known.
    const std::string* boiteAOutils(const std::string& nomBus) const;
    // Asks the toolkits not known yet of the bus names of `elements`, unless asked a moment ago.
    void connaitreBoitesAOutils(const std::vector<Ref>& elements, double delai);

    // The messaging timeouts: the one set on the system-wide element, on an application element
    // (its root's), on an element.
    void fixerDelaiGlobal(double secondes) { delaiGlobal_ = secondes; }
    void fixerDelaiApplication(int32_t pid, double secondes) { delaisPid_[pid] = secondes; }
    void fixerDelai(const Ref& r, double secondes) { delaisObjets_[r.bus][r.chemin] = secondes; }
    // The timeout of the calls to element `r`: its own, else the system-wide one.
    double delai(const Ref& r) const;
    // The timeout of a batch of calls to `refs`: the longest of theirs, so that none is given
    // less than its own.
    double delai(std::span<const Ref> refs) const;
    double delaiApplication(int32_t pid) const;
    double delaiGlobal() const { return delaiGlobal_; }

private:
    void apprendrePids(const std::vector<std::string>& noms, double delai);
    void apprendreBoitesAOutils(const std::vector<Ref>& elements, double delai);

    Bus& bus_;
    std::map<std::string, int32_t> pidsConnexion_;    // bus name → its process (names are never reused)
    std::map<std::string, int32_t> pidsApplication_;  // bus name → the application that shows it
    std::map<int32_t, std::string> busDePid_;
    size_t seuilNomsConnus_ = NOMS_CONNUS_MAX;  // names and processes known beyond which those gone are forgotten
    // Well-known bus name → its unique owner. An embedded tree is reached under a well-known
    // name (a socket's child) while its own links use the unique one: elements are named by
    // the unique name, so that one object has one identity and one place in the mirror.
    std::map<std::string, std::string> proprietaires_;
    std::map<std::string, std::string> boitesAOutils_;  // bus name → its application's toolkit
    std::map<std::string, double> boitesDemandees_;     // bus name → when its toolkit was last asked
    double delaiGlobal_ = DELAI_DEFAUT;
    std::map<int32_t, double> delaisPid_;                                // set on application elements
    std::map<std::string, std::map<std::string, double>> delaisObjets_;  // bus name → path → set on that element
};

}  // namespace tarmilo::linux_
