// A scene or prefab is checked whole before anything of it reaches the
// running game: parsed, expanded, then built into a throwaway engine where
// field values, references and the designer checks can fail without harm.
// CheckAll does the same for every file of an assets folder (--check).
#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/io/scene_internal.h"

namespace eng::io {

namespace fs = std::filesystem;

namespace scenefile {

namespace {

// Builds into a throwaway engine to check what only a built scene shows:
// field names and kinds, references, designer tables. The caller's current
// engine stays current. With `keep`, a clean build stays in doc.checked.
void CheckByBuilding(Prepared& doc, Errors& errs, bool keep) {
    Engine* prev = Engine::CurrentOrNull();
    ScratchEngine scratch(new Engine);
    scratch->logSink = nullptr;
    const size_t before = errs.count;
    {
        BuiltComponents built;
        Build(*scratch, doc, nullptr, &errs, &built);
        if (errs.count == before) RunValidators(*scratch, built, errs);
    }
    if (prev) prev->MakeCurrent();
    if (keep && errs.count == before) doc.checked = std::move(scratch);
}

std::vector<fs::path> JsonFilesUnder(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".json") out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

void ScratchEngineDeleter::operator()(Engine* e) const {
    Engine* prev = Engine::CurrentOrNull();
    delete e;
    if (prev && prev != e) prev->MakeCurrent();
}

std::shared_ptr<Prepared> PrepareFile(const std::string& assetsDir, const std::string& file,
                                      std::vector<std::string>& errors) {
    Errors errs(errors);
    const std::string display = BaseName(file);
    auto j = std::make_unique<J>();
    if (!ReadJson(file, display, *j, errs)) return nullptr;
    auto doc = std::make_shared<Prepared>();
    const J& text = *doc->files.emplace_back(std::move(j));
    ExpandScene(assetsDir, text, display, *doc, errs);
    CheckByBuilding(*doc, errs, true);
    return errs.count ? nullptr : doc;
}

std::shared_ptr<Prepared> PreparePrefab(const std::string& assetsDir, const std::string& name,
                                        std::vector<std::string>& errors) {
    Errors errs(errors);
    auto doc = std::make_shared<Prepared>();
    ExpandPrefab(assetsDir, name, *doc, errs);
    if (doc->roots.empty() && !errs.count) errs.Add(name + ".json", "", "no object");
    CheckByBuilding(*doc, errs, false);
    return errs.count ? nullptr : doc;
}

}  // namespace scenefile

using namespace scenefile;

bool CheckAll(const std::string& assetsDir, std::vector<std::string>& errors) {
    const std::vector<std::string> savedLayers = Layers::Names();
    Engine* prev = Engine::CurrentOrNull();
    std::vector<std::string> found;
    {
        Engine e;
        e.logSink = nullptr;
        if (LoadBuild(e, assetsDir, found)) {
            std::set<fs::path> checked;
            std::error_code ec;
            for (auto& s : e.build) {
                PrepareFile(assetsDir, s.file, found);
                checked.insert(fs::weakly_canonical(s.file, ec));
            }
            for (auto& p : JsonFilesUnder(fs::path(assetsDir) / "scenes"))
                if (!checked.count(fs::weakly_canonical(p, ec))) PrepareFile(assetsDir, p.string(), found);
            for (auto& p : JsonFilesUnder(fs::path(assetsDir) / "prefabs")) {
                // Prefabs are named by file name; ones in sub-folders cannot be used.
                if (p.parent_path() != fs::path(assetsDir) / "prefabs") {
                    found.push_back(p.filename().string() + ": /: prefabs must sit directly in prefabs/");
                    continue;
                }
                PreparePrefab(assetsDir, p.stem().string(), found);
            }
        }
    }
    if (prev) prev->MakeCurrent();
    Layers::Names() = savedLayers;
    std::set<std::string> seen;
    for (auto& f : found)
        if (seen.insert(f).second) errors.push_back(f);
    return found.empty();
}

}  // namespace eng::io
