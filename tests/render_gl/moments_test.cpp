// The moments the player must see, drawn offscreen from the shipped stages:
// the win, a house's money pop-up, a boost's glow, the station button's
// picture. Each is measured on the picture itself (or on the UI's drawn list)
// by taking the same frame with and without the thing in question.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game_driver.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/io/scene.h"
#include "engine/platform/store.h"
#include "engine/render/camera.h"
#include "engine/render/gl/context.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/material.h"
#include "engine/ui/ui.h"
#include "game/cables/LevelManager.h"
#include "game/economy/ResourceController.h"
#include "game/energy/Power.h"
#include "game/frame/GameManager.h"
#include "game/houses/HouseController.h"
#include "tests/render_gl/gl_scene.h"

using namespace game;

namespace {

constexpr int kW = 540, kH = 960;

class Moments : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        ASSERT_NE(gl::SharedOffscreenContext(&err), nullptr) << err;
        e.MakeCurrent();
        std::vector<std::string> errors;
        ASSERT_TRUE(game.Boot(errors)) << ::testing::PrintToString(errors);
        Wait(1.5f);  // faded in, the first house risen
    }
    void Wait(float seconds) { game.Wait(seconds); }
    GameObject* Need(const std::string& path) {
        GameObject* go = e.Find(path);
        if (!go) ADD_FAILURE() << "no object at " << path;
        return go;
    }
    rgl::Picture Shoot() { return rgl::Take(e, kW, kH, shots); }
    // Pixels that differ between two pictures, inside a rect in pixels
    // (origin bottom-left), or the whole picture.
    static int Changed(const rgl::Picture& a, const rgl::Picture& b, ScreenRect r = {{0, 0}, {kW, kH}}) {
        int n = 0;
        for (int y = std::max(0, static_cast<int>(r.min.y)); y < std::min(kH, static_cast<int>(r.max.y)); ++y)
            for (int x = std::max(0, static_cast<int>(r.min.x)); x < std::min(kW, static_cast<int>(r.max.x)); ++x)
                if (rgl::Diff(a.At(x, kH - 1 - y), b.At(x, kH - 1 - y)) > 0.08f) ++n;
        return n;
    }
    // A packet of the kind arriving in a house's trigger volume, as a relay
    // from its neighbour would.
    void PacketInto(const std::string& house, Power::ElectricalCurrent kind) {
        GameObject* tpl = Need("Packet");
        GameObject* at = Need(house);
        ASSERT_TRUE(tpl && at);
        GameObject* p = e.Instantiate(tpl, at->transform()->position(), Quat(1, 0, 0, 0), nullptr);
        p->GetComponent<Power>()->currentPower = kind;
    }
    std::vector<UiDrawItem> Drawn() {
        std::vector<UiDrawItem> items;
        e.Get<UiSystem>().CollectDrawList(items);
        return items;
    }

    // The second stage: no guide hands over the picture.
    static app::GameOptions SecondStage() {
        app::GameOptions o;
        o.screenWidth = kW;
        o.screenHeight = kH;
        o.scene = 2;
        return o;
    }
    app::GameDriver game{SecondStage()};
    Engine& e = game.engine();
    int shots = 0;
};

// The landing that reaches the target shows the outline; the stage's binding
// on it ends the level won: success panel and confetti, with a continue
// button that leads on.
TEST_F(Moments, WinShowsTheSuccessPanelAndTheConfetti) {
    auto* lm = LevelManager::instance.get();
    ASSERT_NE(lm, nullptr);
    // What every landing does; this one is the stage's last.
    lm->Connected.assign(static_cast<size_t>(lm->maxConnectCount), true);
    lm->ControlConnections();
    EXPECT_TRUE(GameManager::instance->isLevelSuccessful);
    // A booster tap landing with the winning cable must not press a continue
    // button the player has not seen yet: it is armed once the panel is in.
    EXPECT_FALSE(Need("HUD/Success/ContinueButton")->GetComponent<Button>()->IsInteractable());
    Wait(1.0f);

    const rgl::Picture won = Shoot();
    Need("Confetti")->SetActive(false);
    const rgl::Picture noConfetti = Shoot();
    EXPECT_GT(Changed(won, noConfetti), kW * kH / 100) << "confetti hardly shows";

    GameObject* title = Need("HUD/Success/Title");
    GameObject* cont = Need("HUD/Success/ContinueButton");
    bool titleShown = false, continueShown = false;
    for (const UiDrawItem& it : Drawn()) {
        titleShown |= it.graphic->gameObject() == title && it.color.a > 0.99f;
        continueShown |= it.graphic->gameObject() == cont && it.color.a > 0.99f;
    }
    EXPECT_TRUE(titleShown);
    EXPECT_TRUE(continueShown);
    // The continue button's label stands out from the button.
    const ScreenRect button = LayoutOf(cont->transform()).rect;
    int ink = 0;
    for (int y = static_cast<int>(button.min.y) + 4; y < static_cast<int>(button.max.y) - 4; ++y)
        for (int x = static_cast<int>(button.min.x) + 4; x < static_cast<int>(button.max.x) - 4; ++x)
            if (glm::length(Vec3(noConfetti.At(x, kH - 1 - y))) < 1.2f) ++ink;
    EXPECT_GT(ink, 300) << "the continue button's label cannot be read";
    const ScreenRect panel = LayoutOf(title->transform()).rect;
    Need("HUD/Success")->GetComponent<CanvasGroup>()->alpha = 0;
    const rgl::Picture noPanel = Shoot();
    EXPECT_GT(Changed(noConfetti, noPanel, panel), 500) << "the title is not drawn";
    EXPECT_TRUE(cont->GetComponent<Button>()->IsInteractable()) << "the player could not leave the won stage";
}

// A packet arriving at a house throws a money icon that is drawn over the
// house within a second.
TEST_F(Moments, APacketArrivingShowsMoneyOverTheHouse) {
    GameObject* display = Need("House1/Display");
    ASSERT_TRUE(display && display->activeInHierarchy()) << "an open house shows its display";
    const size_t before = display->transform()->children().size();
    PacketInto("House1", Power::ElectricalCurrent::Normal);
    Wait(0.3f);
    ASSERT_GT(display->transform()->children().size(), before) << "no money icon thrown";
    GameObject* icon = display->transform()->children().back()->gameObject();

    const Vec2 house = Vec2(Camera::main()->WorldToScreenPoint(Need("House1")->transform()->position()));
    bool drawn = false;
    ScreenRect where;
    for (const UiDrawItem& it : Drawn())
        if (it.graphic->gameObject() == icon && it.color.a > 0.2f && !it.rect.empty()) {
            drawn = true;
            where = it.rect;
        }
    ASSERT_TRUE(drawn) << "the money icon is not in the UI's drawn list";
    EXPECT_LT(glm::length(where.center() - house), 0.2f * kW) << "the icon is drawn away from its house";

    const rgl::Picture with = Shoot();
    icon->SetActive(false);
    const rgl::Picture without = Shoot();
    EXPECT_GT(Changed(with, without, where), static_cast<int>(where.size().x * where.size().y * 0.2f));
}

// A boosted packet lights the glow shell round the whole house, small or
// fully grown.
TEST_F(Moments, ABoostLightsTheGlowAtEveryHouseLevel) {
    auto* house = Need("House1")->GetComponent<HouseController>();
    ASSERT_NE(house, nullptr);
    GameObject* shell = Need("House1/Lights/Glow/Shell");
    // Just above each grown model's roof, in world units over the node.
    const struct {
        int level;
        float aboveRoof;
    } cases[] = {{0, 0.75f}, {3, 3.3f}};
    for (auto [level, aboveRoof] : cases) {
        SCOPED_TRACE("level " + std::to_string(level));
        house->NextHouseLevel(level);
        Wait(1.2f);  // grown
        PacketInto("House1", Power::ElectricalCurrent::Boost);
        Wait(1.1f);  // the glow rises over one second
        const rgl::Picture lit = Shoot();
        shell->SetActive(false);
        const rgl::Picture unlit = Shoot();
        shell->SetActive(true);
        // At least a square world unit and a half of glow, however far the
        // stage's framing puts the camera.
        const Vec3 at = Need("House1")->transform()->position();
        const float ppu = glm::length(Vec2(Camera::main()->WorldToScreenPoint(at + Vec3(1, 0, 0))) -
                                      Vec2(Camera::main()->WorldToScreenPoint(at)));
        EXPECT_GT(Changed(lit, unlit), static_cast<int>(1.5f * ppu * ppu)) << "the glow hardly shows";
        // The glow must reach above the grown house's roof: the shell
        // encloses it rather than hiding inside it.
        const Vec3 base = Need("House1")->transform()->position();
        const Vec2 roof = Vec2(Camera::main()->WorldToScreenPoint(base + Vec3(0, aboveRoof, 0)));
        EXPECT_GT(Changed(lit, unlit, {roof - Vec2(15, 5), roof + Vec2(15, 5)}), 150);
        // Let the glow die down (normal packets fade it) before the next level.
        PacketInto("House1", Power::ElectricalCurrent::Normal);
        Wait(10.5f);
    }
}

// Each station level puts its own picture on the upgrade button.
TEST_F(Moments, TheStationButtonShowsEachLevelsPicture) {
    GameObject* icon = Need("HUD/Upgrades/StationButton/Icon");
    GameObject* button = Need("HUD/Upgrades/StationButton");
    ASSERT_TRUE(icon && button);
    const ScreenRect r = LayoutOf(icon->transform()).rect;
    std::vector<rgl::Picture> shots;
    std::vector<std::string> sprites;
    for (int level = 0; level < 3; ++level) {
        if (level > 0) {
            Need("HUD/Money")->GetComponent<ResourceController>()->AddResource(5000);
            game.Frame();
            game.Tap(ScreenCenterOf(button));
        }
        Wait(0.5f);
        for (const UiDrawItem& it : Drawn())
            if (it.graphic->gameObject() == icon) sprites.push_back(static_cast<const Image*>(it.graphic)->sprite);
        shots.push_back(Shoot());
    }
    EXPECT_EQ(sprites, (std::vector<std::string>{"station", "station2", "station3"}));
    const int area = static_cast<int>(r.size().x * r.size().y);
    EXPECT_GT(Changed(shots[0], shots[1], r), area / 10);
    EXPECT_GT(Changed(shots[1], shots[2], r), area / 10);
}

}  // namespace
