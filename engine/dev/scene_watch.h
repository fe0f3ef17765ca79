#pragma once
// Reloads the running scene when its file, or any prefab, changes on disk,
// so a designer sees an edit without restarting. The files are looked at once
// a second (modification time and size); a change re-loads the running scene
// the way it was loaded (by build index, or by file). A file with errors
// leaves the running scene as it is and keeps the errors for the overlay to
// show until a later load succeeds.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace eng::dev {

class SceneWatcher {
public:
    // Prefabs are looked for under <assetsDir>/prefabs; an empty folder means
    // the one the engine's scene loader was installed with.
    explicit SceneWatcher(std::string assetsDir = {}) : assetsDir_(std::move(assetsDir)) {}

    // Seconds between looks at the files.
    double interval = 1.0;

    // Call between frames (never inside one: a reload replaces the scene).
    // Looks at the files when `now` (seconds, any steady clock) is at least
    // `interval` past the last look. True when a reload was tried.
    bool Poll(Engine& e, double now);
    // Looks at the files now.
    bool CheckNow(Engine& e);

    // Errors of the last reload that failed; empty after one that worked.
    const std::vector<std::string>& errors() const { return errors_; }
    // The file whose change caused the last reload.
    const std::string& lastChange() const { return lastChange_; }
    int reloads() const { return reloads_; }        // reloads that worked
    int failedReloads() const { return failed_; }

private:
    struct Stamp {
        int64_t time = 0;
        uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::vector<std::string> WatchedFiles(Engine& e) const;

    std::string assetsDir_;
    std::map<std::string, Stamp> seen_;
    bool looked_ = false;
    int loadsSeen_ = -1;  // Engine::scenesLoaded() as of the last look
    double lastLook_ = 0;
    std::vector<std::string> errors_;
    std::string lastChange_;
    int reloads_ = 0, failed_ = 0;
};

}  // namespace eng::dev
