/*
 * Connects three upgrade buttons to one object's look and motion. The shape follows its button at
 * once through an event, while frequency and amplitude are read from their tables when a level
 * starts. Update then moves the object from those stored values, and a validator registered at
 * load time checks the three tables against their buttons.
 */
#include "game/demo/UpgradeExampleController.h"

#include <cmath>

#include "engine/core/fmath.h"
#include "engine/io/scene.h"
#include "game/frame/GameManager.h"

namespace game {

ENG_COMPONENT(UpgradeExampleController)

void UpgradeExampleController::Start() {
    yOffset = transform()->position().y;
    if (GameManager* gm = GameManager::instance.get())
        gm->LevelStartedEvent.Add(this, &UpgradeExampleController::ApplyUpgrades);
    if (UpgradeButton* b = shapeButton.get()) {
        b->UpgradeLeveledUpEvent.Add(this, &UpgradeExampleController::OnShapeLevelUp);
        // The event reports only later level-ups, so the current level is applied by hand once.
        OnShapeLevelUp(b->GetUpgradeLevel());
    }
}

void UpgradeExampleController::OnShapeLevelUp(int32_t level) {
    for (size_t i = 0; i < shapeLevels.size(); ++i)
        if (GameObject* go = shapeLevels[i].get()) go->SetActive(static_cast<int32_t>(i) == level);
}

void UpgradeExampleController::ApplyUpgrades() {
    if (UpgradeButton* b = freqButton.get())
        if (const float* f = TableRow(freqLevels, b->GetUpgradeLevel())) freq = *f;
    if (UpgradeButton* b = ampButton.get())
        if (const float* a = TableRow(ampLevels, b->GetUpgradeLevel())) amp = *a;
}

void UpgradeExampleController::Update() {
    GameManager* gm = GameManager::instance.get();
    if (!gm || !gm->isLevelActive) return;
    Transform* t = transform();
    Vec3 p = t->position();
    // The sine's -1 to 1 is shifted and halved to 0 to 1, so the object never dips below its
    // starting height. With yOffset 1 and amp 2 it moves between 1 and 3, passing 2 when the sine
    // is 0.
    p.y = yOffset + amp * (eng::Sin(Time::time() * freq) + 1.f) * 0.5f;
    t->SetPosition(p);
}

namespace {
// The scene checker refuses a demo whose tables miss a level of their button.
const bool kTablesChecked = [] {
    io::AddValidator<UpgradeExampleController>([](UpgradeExampleController& c, io::ValidationContext& ctx) {
        std::string message;
        auto check = [&](const char* table, size_t size, const Ref<UpgradeButton>& b) {
            // A button that is not assigned has no levels to compare with, so its table is
            // skipped.
            if (const UpgradeButton* button = b.get(); button && !CheckTableFits(*button, table, size, message))
                ctx.FieldError(table, message);
        };
        check("freqLevels", c.freqLevels.size(), c.freqButton);
        check("ampLevels", c.ampLevels.size(), c.ampButton);
        check("shapeLevels", c.shapeLevels.size(), c.shapeButton);
    });
    return true;
}();
}  // namespace

}  // namespace game
