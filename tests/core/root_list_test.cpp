// The root list as destroy steps and later readers see it. Destroyed roots
// leave gaps that are closed on the next read; these tests hold the list to
// what erasing each root at once would show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

using namespace eng;

namespace {

std::string Names(const std::vector<Transform*>& list) {
    std::string s;
    for (const Transform* t : list) s += (s.empty() ? "" : " ") + t->gameObject()->name;
    return s;
}

std::vector<std::string> gSeen;

// Notes the root list, and its own place in it, when it goes.
struct RootWatcher : Component {
    bool spawnOnDestroy = false;
    template <class V>
    void Fields(V& v) {
        v("spawnOnDestroy", spawnOnDestroy);
    }
    void OnDestroy() override {
        Engine& e = gameObject()->engine();
        gSeen.push_back(name() + "@" + std::to_string(transform()->GetSiblingIndex()) + ": " + Names(e.roots()));
        if (spawnOnDestroy) e.CreateObject("Late");
    }
};
ENG_COMPONENT(RootWatcher)

TEST(RootList, SceneChangeShowsEachRootErasedInTurn) {
    gSeen.clear();
    Engine e;
    e.preparer = [&e](const std::string&, std::vector<std::string>&) -> SceneBuilder {
        return [&e] { e.CreateObject("Next"); };
    };
    // Enough roots that the gaps pass half the list during the change;
    // survivors at the front and in the middle.
    std::vector<std::string> model;
    for (int i = 0; i < 12; ++i) {
        const std::string n = i == 0 || i == 5 ? "Keep" + std::to_string(i) : "R" + std::to_string(i);
        GameObject* go = e.CreateObject(n);
        go->AddComponent<RootWatcher>()->spawnOnDestroy = i == 3;
        if (n.starts_with("Keep")) e.DontDestroyOnLoad(go);
        model.push_back(n);
    }
    e.Frame(0.1f);
    gSeen.clear();
    ASSERT_TRUE(e.LoadSceneFileNow("next.json"));

    std::vector<std::string> want;
    const std::vector<std::string> before = model;
    for (const std::string& n : before) {
        if (n.starts_with("Keep")) continue;
        const auto at = std::find(model.begin(), model.end(), n);
        std::string list;
        for (auto& m : model) list += (list.empty() ? "" : " ") + m;
        want.push_back(n + "@" + std::to_string(at - model.begin()) + ": " + list);
        model.erase(at);
        if (n == "R3") model.push_back("Late");
    }
    EXPECT_EQ(gSeen, want);
    EXPECT_EQ(Names(e.roots()), "Keep0 Keep5 Late Next");
    EXPECT_EQ(e.objectCount(), 4u);
}

// Roots destroyed during play in any order, mixed with creation,
// reparenting and reordering, against a plain list that erases at once.
TEST(RootList, DestroysInAnyOrderKeepTheListAPlainEraseWould) {
    Engine e;
    std::vector<GameObject*> model;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    int made = 0;
    for (int round = 0; round < 300; ++round) {
        const uint32_t op = next(10);
        if (op < 4 || model.size() < 3) {
            model.push_back(e.CreateObject("O" + std::to_string(made++)));
        } else if (op < 8) {
            // Several in one frame, so one end of frame leaves several gaps.
            for (int k = 0; k < 1 + static_cast<int>(next(3)) && model.size() > 1; ++k) {
                const size_t i = next(static_cast<uint32_t>(model.size()));
                e.Destroy(model[i]);
                model.erase(model.begin() + static_cast<ptrdiff_t>(i));
            }
            e.Frame(0.1f);
        } else if (op == 8) {
            const size_t i = next(static_cast<uint32_t>(model.size()));
            const int to = static_cast<int>(next(static_cast<uint32_t>(model.size())));
            model[i]->transform()->SetSiblingIndex(to);
            GameObject* go = model[i];
            model.erase(model.begin() + static_cast<ptrdiff_t>(i));
            model.insert(model.begin() + to, go);
        } else {
            // Under another root and back: it leaves the list and rejoins at the end.
            const size_t i = next(static_cast<uint32_t>(model.size() - 1));
            GameObject* go = model[i];
            go->transform()->SetParent(model.back()->transform(), false);
            model.erase(model.begin() + static_cast<ptrdiff_t>(i));
            e.Frame(0.1f);
            go->transform()->SetParent(nullptr, false);
            model.push_back(go);
        }
        std::vector<Transform*> want;
        for (GameObject* go : model) want.push_back(go->transform());
        ASSERT_EQ(e.roots(), want) << "round " << round;
        const size_t probe = next(static_cast<uint32_t>(model.size()));
        ASSERT_EQ(model[probe]->transform()->GetSiblingIndex(), static_cast<int>(probe));
        ASSERT_EQ(e.Find(model[probe]->name), model[probe]);
    }
}

}  // namespace
