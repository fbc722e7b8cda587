// What the end-to-end tests of the tarmilo binary start on a headless desktop besides tarmilo
// itself: watched applications (in their own process group, killed and reaped at the end),
// temporary folders, and application bundles made on the spot.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarmilo::essai {

// A watched application. Its output goes to a log file; the whole process group it leads is
// ended (SIGTERM, then SIGKILL) and the application reaped when the object goes.
class Programme {
public:
    Programme(const std::filesystem::path& executable, const std::vector<std::string>& args,
              const std::filesystem::path& journal);
    ~Programme();
    Programme(const Programme&) = delete;
    Programme& operator=(const Programme&) = delete;

    pid_t pid() const { return pid_; }
    // Whether it still runs (reaped at once when it ended).
    bool vivant();
    void geler();      // SIGSTOP
    void reprendre();  // SIGCONT
    void tuer();       // SIGKILL to the application alone, reaped at once

private:
    pid_t pid_ = -1;
    bool recolte_ = false;
};

// A folder under /tmp, removed with its content at the end.
class DossierTemporaire {
public:
    DossierTemporaire();
    ~DossierTemporaire();
    DossierTemporaire(const DossierTemporaire&) = delete;
    DossierTemporaire& operator=(const DossierTemporaire&) = delete;
    const std::filesystem::path& chemin() const { return chemin_; }

private:
    std::filesystem::path chemin_;
};

void ecrireFichier(const std::filesystem::path& chemin, const std::string& contenu);

// Writes `app`/Contents/Info.plist naming the bundle identifier and the main executable.
void ecrireInfoPlist(const std::filesystem::path& app, const std::string& identifiant, const std::string& executable);

// A bundle `dossier`/`nom`.app of identifier `identifiant` whose Contents/MacOS is `source`
// (a folder, or the executable alone), hard-linked where it can be, copied elsewhere; returns the
// path of its main executable `executable`.
std::filesystem::path bundleDe(const std::filesystem::path& dossier, const std::string& nom,
                               const std::filesystem::path& source, const std::string& executable,
                               const std::string& identifiant);

// A page of about 6000 accessible elements in a browser (seven per list item: the item, its
// texts, a link with its text, a span with its text). `script` runs in its head.
std::string grandePage(const std::string& script);

// A bundle `dossier`/Essai.app of the demo application (its executable hard-linked, its pages
// copied), some pages replaced by the given ones (file name → content); returns the
// executable's path.
std::filesystem::path bundleDeLaDemo(const std::filesystem::path& dossier, const std::string& identifiant,
                                     const std::map<std::string, std::string>& pages);

// A bundle identifier of this test process alone: tarmilo looks for its target in the whole
// process list, which tests running at the same time (and anyone's demo) share.
std::string identifiantUnique(const std::string& nom);

// The file:// address of a local file.
std::string adresseFichier(const std::filesystem::path& chemin);

// The process of this test's headless desktop named `nom` (the program's name as the kernel
// keeps it, cut at 15 characters): a child of the session script, as this test is. Tests run in
// desktops of their own at the same time; the processes of the others are never chosen.
std::optional<pid_t> processusDeLaSession(const std::string& nom);

// The zone of a "zones" line whose "url" is `url`, if the line is one and holds it.
std::optional<nlohmann::json> zoneDe(const nlohmann::json& ligne, const std::string& url);

// Lines read, for a failure's message: each "zones" line as its zones' titles and addresses, any
// other line as it is.
std::string decrireZones(const std::vector<nlohmann::json>& lignes);

}  // namespace tarmilo::essai
