// A socket finds the lighting controller of the house it sits under, and the
// tween pool is sized once, when the game boots, not by each socket.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/io/scene.h"
#include "engine/platform/store.h"
#include "engine/tween/tween.h"
#include "game/cables/Seeker.h"
#include "game/houses/LightsController.h"

using namespace eng;
using game::LightsController;
using game::Seeker;

namespace {

TEST(Seeker, FindsTheLightsOfTheHouseItSitsUnder) {
    struct Case {
        const char* what;
        int lightsAt;  // 0 the socket's own object, 1 its node, 2 the house, -1 nowhere
    };
    const Case cases[] = {
        {"a house's socket", 2},
        {"lights on the node", 1},
        {"lights on the socket itself", 0},
        {"the station's socket: no house, no lights", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        GameObject* house = e.CreateObject("House");
        GameObject* node = e.CreateObject("Node", house->transform());
        GameObject* socket = e.CreateObject("Socket", node->transform());
        GameObject* chain[] = {socket, node, house};
        LightsController* lights = nullptr;
        if (c.lightsAt >= 0) lights = chain[c.lightsAt]->AddComponent<LightsController>();
        auto* seeker = socket->AddComponent<Seeker>();
        EXPECT_EQ(seeker->lights.get(), lights);
    }
}

TEST(Seeker, TheBootSizesTheTweenPoolOnce) {
    Engine e;
    e.Set<SettingsStore>(std::make_unique<MemoryStore>());
    std::vector<std::string> errors;
    ASSERT_TRUE(io::LoadBuild(e, GRIDLIGHT_ASSETS, errors)) << errors[0];
    ASSERT_TRUE(e.LoadSceneNow(0, &errors)) << errors[0];
    ASSERT_NE(e.TryGet<Tweens>(), nullptr);
    EXPECT_GE(e.TryGet<Tweens>()->capacity(), 5000u);
}

}  // namespace
