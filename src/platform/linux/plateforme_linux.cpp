#include "platform/linux/plateforme_linux.h"

#include <cerrno>
#include <chrono>
#include <csignal>

#include "platform/linux/atspi_bus_dbus.h"

namespace tarmilo {
namespace linux_ {

int PlateformeLinux::signalNul(int32_t pid) { return ::kill(pid, 0) == 0 ? 0 : errno; }

double PlateformeLinux::maintenant() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace linux_

std::unique_ptr<Plateforme> creerPlateformeNative() {
    return std::make_unique<linux_::PlateformeLinux>(std::make_unique<linux_::BusAccessibilite>());
}

}  // namespace tarmilo
