#include "engine/dev/scene_watch.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/io/scene.h"

namespace eng::dev {

namespace fs = std::filesystem;

std::vector<std::string> SceneWatcher::WatchedFiles(Engine& e) const {
    std::vector<std::string> out;
    if (!e.activeSceneFile().empty()) out.push_back(e.activeSceneFile());
    std::string dir = assetsDir_;
    if (dir.empty())
        if (auto* a = e.TryGet<io::SceneAssets>()) dir = a->dir;
    if (dir.empty()) return out;
    std::error_code ec;
    // Prefabs are named by file name, directly in prefabs/ (as the loader reads them).
    for (fs::directory_iterator it(fs::path(dir) / "prefabs", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json") out.push_back(it->path().string());
    std::sort(out.begin() + (e.activeSceneFile().empty() ? 0 : 1), out.end());
    return out;
}

bool SceneWatcher::Poll(Engine& e, double now) {
    if (looked_ && now - lastLook_ < interval) return false;
    lastLook_ = now;
    return CheckNow(e);
}

bool SceneWatcher::CheckNow(Engine& e) {
    // The first look, and the first after the game loaded a scene itself,
    // only note the files: that load already read them as they are.
    const bool first = !looked_ || loadsSeen_ != e.scenesLoaded();
    looked_ = true;
    std::string changed;
    for (const std::string& file : WatchedFiles(e)) {
        std::error_code ec;
        const auto t = fs::last_write_time(file, ec);
        if (ec) continue;  // gone for now (an editor saving by rename): judged when it is back
        const uintmax_t size = fs::file_size(file, ec);
        if (ec) continue;
        const Stamp s{static_cast<int64_t>(t.time_since_epoch().count()), size};
        auto [it, added] = seen_.try_emplace(file, s);
        // A file seen for the first time (a new prefab) is the state the
        // running scene came from.
        if (added) continue;
        if (!(it->second == s)) {
            it->second = s;
            if (changed.empty()) changed = file;
        }
    }
    loadsSeen_ = e.scenesLoaded();
    if (first || changed.empty() || e.activeSceneFile().empty()) return false;

    lastChange_ = changed;
    std::vector<std::string> errs;
    const int index = e.activeSceneBuildIndex();
    const std::string file = e.activeSceneFile();
    const bool ok = index >= 0 ? e.LoadSceneNow(index, &errs) : e.LoadSceneFileNow(file, &errs);
    loadsSeen_ = e.scenesLoaded();
    if (ok) {
        ++reloads_;
        errors_.clear();
        e.Log("reloaded " + file + (changed == file ? "" : " (" + changed + " changed)"));
    } else {
        ++failed_;
        if (errs.empty()) errs.push_back(file + ": could not be loaded");
        errors_ = std::move(errs);
        e.Log("kept the running scene: " + changed + " has errors");
    }
    return true;
}

}  // namespace eng::dev
