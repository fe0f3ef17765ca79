/*
 * Loads a small scene whose panel component lacks two of its references and compares the reported
 * errors word for word. Because both missing fields are expected from one load, the check must go
 * on after its first finding.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/io/scene.h"
#include "game/frame/CanvasManager.h"

namespace fs = std::filesystem;

// Screen panels with a reference left out are refused when the scene loads,
// naming the field, instead of failing on their first frame.
TEST(PanelsCheckTest, MissingPanelReferenceIsALoadError) {
    // The process id keeps test runs that overlap out of each other's folder, and the removal
    // below clears leftovers under the same id.
    fs::path dir = fs::temp_directory_path() / ("gridlight-panels-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "prefabs");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before PrepareScene reads it.
    std::ofstream(dir / "panels.json") << R"({"objects": [
        {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "CanvasManager",
            "mainMenuCanvasGroup": "Canvas/M", "gameCanvasGroup": "Canvas/G",
            "successCanvasGroup": "Canvas/S", "screenFader": "Canvas/F"}],
         "children": [
            {"name": "M", "components": [{"type": "CanvasGroup"}]},
            {"name": "G", "components": [{"type": "CanvasGroup"}]},
            {"name": "S", "components": [{"type": "CanvasGroup"}]},
            {"name": "F", "components": [{"type": "Image"}]}]}]})";
    eng::Engine e;
    std::vector<std::string> errors;
    EXPECT_FALSE(eng::io::PrepareScene(e, dir.string(), (dir / "panels.json").string(), errors));
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "panels.json: /objects/0/components/1/failCanvasGroup: the screen panels need this reference",
                          "panels.json: /objects/0/components/1/levelText: the screen panels need this reference"}));
    fs::remove_all(dir);
}
