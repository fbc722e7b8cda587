// The process list and executable paths from /proc, and symbolic-link resolution.
#include "platform/linux/processus_linux.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>

namespace tarmilo::linux_ {
namespace {

// A /proc entry names a process when it is a decimal number that fits a positive pid.
std::optional<int32_t> pidDeNom(std::string_view nom) {
    int32_t pid = 0;
    auto [fin, erreur] = std::from_chars(nom.data(), nom.data() + nom.size(), pid);
    if (erreur != std::errc{} || fin != nom.data() + nom.size() || pid < 1) {
        return std::nullopt;
    }
    return pid;
}

// readlink with a buffer that grows until the whole target fits (readlink cuts silently). The
// buffer is left uninitialised: the process scan reads every process's link.
std::optional<std::string> lireLien(const std::string& lien) {
    for (size_t taille = 4096; taille <= (size_t{1} << 20); taille *= 4) {
        const auto tampon = std::make_unique_for_overwrite<char[]>(taille);
        const ssize_t n = ::readlink(lien.c_str(), tampon.get(), taille);
        if (n < 1) return std::nullopt;
        if (static_cast<size_t>(n) < taille) return std::string(tampon.get(), static_cast<size_t>(n));
    }
    return std::nullopt;
}

bool memeFichier(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

constexpr std::string_view kSuffixeSupprime = " (deleted)";

}  // namespace

std::vector<int32_t> listerPidsProc() {
    std::unique_ptr<DIR, int (*)(DIR*)> dossier(::opendir("/proc"), ::closedir);
    std::vector<int32_t> pids;
    if (!dossier) return pids;
    for (;;) {
        errno = 0;
        const dirent* entree = ::readdir(dossier.get());
        if (!entree) break;
        if (auto pid = pidDeNom(entree->d_name)) pids.push_back(*pid);
    }
    // A listing cut short by an error is a failed listing: empty, as for an unreadable /proc.
    if (errno != 0) pids.clear();
    return pids;
}

// The kernel appends " (deleted)" to the link when the executable file was removed or
// replaced after the process started (an application updated in place, for instance). The
// process still runs the program it was started from, at that path, so the suffix is dropped
// and the path stays the one the program was started from; whether it still names the
// bundle's main executable is for the caller's comparison to decide. A file whose name truly
// ends in " (deleted)" is recognised by being the very file the process runs, and keeps it.
std::optional<std::string> cheminExecutableProc(int32_t pid) {
    if (pid < 1) return std::nullopt;
    const std::string lien = "/proc/" + std::to_string(pid) + "/exe";
    auto chemin = lireLien(lien);
    if (!chemin || !chemin->ends_with(kSuffixeSupprime) || memeFichier(*chemin, lien)) return chemin;
    chemin->resize(chemin->size() - kSuffixeSupprime.size());
    return chemin;
}

std::string resoudreLiensReels(const std::string& chemin) {
    if (chemin.empty() || chemin.find('\0') != std::string::npos) return chemin;
    std::unique_ptr<char, decltype(&std::free)> resolu(::realpath(chemin.c_str(), nullptr), &std::free);
    return resolu ? std::string(resolu.get()) : chemin;
}

}  // namespace tarmilo::linux_
