#include "output/ligne.h"

#include <unistd.h>
#include <cerrno>

namespace tarmilo {
namespace {
std::function<void(std::string_view)> destination;
bool fermee = false;  // a write to standard output failed
}  // namespace

std::optional<std::string> serialiserLigne(const Ligne& ligne) {
    try {
        std::string texte = ligne.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        texte.push_back('\n');
        return texte;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

bool ecrireTout(int fd, std::string_view octets) {
    while (!octets.empty()) {
        ssize_t n = ::write(fd, octets.data(), octets.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        octets.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void ecrireLigne(const Ligne& ligne) {
    if (fermee) return;
    auto octets = serialiserLigne(ligne);
    if (!octets) return;
    if (destination)
        destination(*octets);
    else if (!ecrireTout(STDOUT_FILENO, *octets))
        fermee = true;
}

bool sortieFermee() { return fermee; }

void installerDestinationLignes(std::function<void(std::string_view)> d) { destination = std::move(d); }

}  // namespace tarmilo
