#include "e2e/bureau_e2e.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace tarmilo::essai {
namespace fs = std::filesystem;

Programme::Programme(const fs::path& executable, const std::vector<std::string>& args, const fs::path& journal) {
#ifdef __linux__
    // Helpers that outlive the application (a web engine's processes) come back to this
    // process, which reaps them with the application's group. (On macOS a web view's processes
    // are services that launchd starts, no children of the application.)
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    std::vector<std::string> tout{executable.string()};
    tout.insert(tout.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : tout) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributs;
    posix_spawnattr_init(&attributs);
    posix_spawnattr_setflags(&attributs, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributs, 0);
    const int erreur = posix_spawn(&pid_, executable.c_str(), &actions, &attributs, argv.data(), environ);
    posix_spawnattr_destroy(&attributs);
    posix_spawn_file_actions_destroy(&actions);
    if (erreur != 0) {
        pid_ = -1;
        ADD_FAILURE() << "cannot start " << executable << ": " << std::strerror(erreur);
    }
}

Programme::~Programme() {
    if (pid_ <= 0) return;
    // The whole group: a web engine's or a browser's helper processes go with the application.
    ::kill(-pid_, SIGCONT);
    ::kill(-pid_, SIGTERM);
    for (int i = 0; i < 100 && !recolte_; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_)
            recolte_ = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ::kill(-pid_, SIGKILL);
    if (!recolte_) ::waitpid(pid_, nullptr, 0);
    // The rest of the group, now children of this process; bounded, as one could have left
    // the group.
    for (int i = 0; i < 100; ++i) {
        const pid_t fini = ::waitpid(-pid_, nullptr, WNOHANG);
        if (fini < 0) break;
        if (fini == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool Programme::vivant() {
    if (pid_ <= 0 || recolte_) return false;
    recolte_ = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
    return !recolte_;
}

void Programme::geler() { ::kill(pid_, SIGSTOP); }
void Programme::reprendre() { ::kill(pid_, SIGCONT); }

void Programme::tuer() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    recolte_ = true;
}

DossierTemporaire::DossierTemporaire() {
    std::string modele = "/tmp/tarmilo-e2e.XXXXXX";
    // Its path without links (macOS's /tmp is one, to /private/tmp), as an application's own
    // path names it.
    if (::mkdtemp(modele.data()))
        chemin_ = fs::canonical(modele);
    else
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
}

DossierTemporaire::~DossierTemporaire() {
    std::error_code ignore;
    if (!chemin_.empty()) fs::remove_all(chemin_, ignore);
}

void ecrireFichier(const fs::path& chemin, const std::string& contenu) {
    fs::create_directories(chemin.parent_path());
    std::ofstream(chemin, std::ios::binary) << contenu;
}

void ecrireInfoPlist(const fs::path& app, const std::string& identifiant, const std::string& executable) {
    ecrireFichier(app / "Contents" / "Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<plist version=\"1.0\"><dict>\n"
                  "<key>CFBundleIdentifier</key><string>" +
                      identifiant +
                      "</string>\n"
                      "<key>CFBundleExecutable</key><string>" +
                      executable +
                      "</string>\n"
                      "</dict></plist>\n");
}

fs::path bundleDe(const fs::path& dossier, const std::string& nom, const fs::path& source,
                  const std::string& executable, const std::string& identifiant) {
    const fs::path app = dossier / (nom + ".app");
    const fs::path macos = app / "Contents" / "MacOS";
    const bool seul = !fs::is_directory(source);
    fs::create_directories(seul ? macos : macos.parent_path());
    const fs::path vers = seul ? macos / executable : macos;
    std::error_code erreur;
    fs::copy(source, vers, fs::copy_options::recursive | fs::copy_options::create_hard_links, erreur);
    if (erreur) {  // another file system
        fs::remove_all(vers);
        if (!seul) fs::create_directories(macos);
        fs::copy(source, vers, fs::copy_options::recursive);
    }
    ecrireInfoPlist(app, identifiant, executable);
    return macos / executable;
}

std::string grandePage(const std::string& script) {
    std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Page</title><script>\n" + script +
                       "\n</script></head><body><h1>Grande page</h1><ul>\n";
    for (int i = 0; i < 860; ++i) {
        const std::string n = std::to_string(i);
        page += "<li>Article " + n + " <a href=\"#a" + n + "\">lien " + n + "</a> <span>note " + n + "</span></li>\n";
    }
    return page + "</ul></body></html>\n";
}

fs::path bundleDeLaDemo(const fs::path& dossier, const std::string& identifiant,
                        const std::map<std::string, std::string>& pages) {
    const fs::path app = dossier / "Essai.app";
    const fs::path executable = app / "Contents" / "MacOS" / "tarmilo-demo";
    fs::create_directories(executable.parent_path());
    std::error_code erreur;
    fs::create_hard_link(DEMO_BINAIRE, executable, erreur);
    if (erreur) fs::copy_file(DEMO_BINAIRE, executable);
    ecrireInfoPlist(app, identifiant, "tarmilo-demo");
    const fs::path ressources = fs::path(DEMO_BINAIRE).parent_path().parent_path() / "Resources";
    fs::copy(ressources, app / "Contents" / "Resources", fs::copy_options::recursive);
    for (const auto& [nom, contenu] : pages) ecrireFichier(app / "Contents" / "Resources" / nom, contenu);
    return executable;
}

std::string identifiantUnique(const std::string& nom) {
    return "org.tarmilo.essai." + nom + "." + std::to_string(::getpid());
}

std::string adresseFichier(const fs::path& chemin) { return "file://" + fs::absolute(chemin).string(); }

std::optional<pid_t> processusDeLaSession(const std::string& nom) {
    const std::string commande = "(" + nom.substr(0, 15) + ")";
    const pid_t session = ::getppid();
    for (const auto& entree : fs::directory_iterator("/proc")) {
        std::ifstream stat(entree.path() / "stat");
        std::string ligne;
        if (!std::getline(stat, ligne)) continue;
        const size_t fin = ligne.rfind(')');
        if (fin == std::string::npos || ligne.find(commande) == std::string::npos) continue;
        std::istringstream reste(ligne.substr(fin + 2));
        char etat = 0;
        pid_t parent = 0;
        reste >> etat >> parent;
        if (parent == session) return static_cast<pid_t>(std::stol(entree.path().filename().string()));
    }
    return std::nullopt;
}

std::optional<nlohmann::json> zoneDe(const nlohmann::json& ligne, const std::string& url) {
    if (ligne.value("type", "") != "zones" || !ligne.contains("zones") || !ligne["zones"].is_array())
        return std::nullopt;
    for (const auto& zone : ligne["zones"])
        if (zone.is_object() && zone.value("url", "") == url) return zone;
    return std::nullopt;
}

std::string decrireZones(const std::vector<nlohmann::json>& lignes) {
    std::string texte;
    for (const nlohmann::json& l : lignes) {
        if (l.value("type", "") != "zones" || !l.contains("zones")) {
            texte += l.dump() + "\n";
            continue;
        }
        texte += "zones:";
        for (const auto& z : l["zones"]) texte += " [" + z.value("titre", "") + " | " + z.value("url", "") + "]";
        texte += "\n";
    }
    return texte;
}

}  // namespace tarmilo::essai
