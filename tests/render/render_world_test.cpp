// The render world's lists under churn: whatever is destroyed, the rest stay
// in creation order (draw order breaks ties by it) and the gaps never make up
// half a list.
#include <gtest/gtest.h>

#include <random>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"

using namespace eng;

namespace {

template <class T>
std::vector<T*> Live(const std::vector<Ref<T>>& list) {
    std::vector<T*> out;
    for (const Ref<T>& r : list)
        if (T* c = r.get()) out.push_back(c);
    return out;
}

TEST(RenderWorld, ListsKeepCreationOrderAndFewGapsWhileThingsComeAndGo) {
    Engine e;
    RenderWorld& w = e.Get<RenderWorld>();
    std::mt19937 rng(3);
    std::vector<MeshRenderer*> renderers;
    std::vector<ParticleSystem*> effects;
    std::vector<Camera*> cameras;
    for (int frame = 0; frame < 200; ++frame) {
        // Bursts of new ones, then bursts of destruction: some frames end
        // with most of a list gone, at the front, the back or anywhere.
        const int make = frame % 40 < 20 ? 6 : 1;
        for (int k = 0; k < make; ++k) {
            GameObject* go = e.CreateObject("O");
            renderers.push_back(go->AddComponent<MeshRenderer>());
            if (k == 0) effects.push_back(go->AddComponent<ParticleSystem>());
            if (k == 0 && frame % 10 == 0) cameras.push_back(e.CreateObject("C")->AddComponent<Camera>());
        }
        const size_t kill = frame % 40 < 20 ? 2 : renderers.size() / 4 + 1;
        for (size_t k = 0; k < kill && !renderers.empty(); ++k) {
            const size_t n = renderers.size();
            const size_t at = frame % 3 == 0 ? 0 : frame % 3 == 1 ? n - 1 : std::uniform_int_distribution<size_t>(0, n - 1)(rng);
            GameObject* go = renderers[at]->gameObject();
            renderers.erase(renderers.begin() + static_cast<long>(at));
            if (k % 2) {
                std::erase_if(effects, [go](ParticleSystem* p) { return p->gameObject() == go; });
                e.Destroy(go);
            } else {
                // A component alone, its object staying.
                e.Destroy(go->GetComponent<MeshRenderer>());
            }
        }
        if (frame % 15 == 7 && !cameras.empty()) {
            e.Destroy(cameras.front()->gameObject());
            cameras.erase(cameras.begin());
        }
        e.Frame(0.02f);
        ASSERT_EQ(Live(w.renderers), std::vector<Renderer*>(renderers.begin(), renderers.end())) << "frame " << frame;
        ASSERT_EQ(Live(w.particleSystems), effects) << "frame " << frame;
        ASSERT_EQ(Live(w.cameras), cameras) << "frame " << frame;
        EXPECT_LT(w.gaps(w.renderers) * 2, std::max<size_t>(w.renderers.size(), 1)) << "frame " << frame;
        EXPECT_LE(w.renderers.size(), 2 * renderers.size() + 1) << "entries that read none pile up, frame " << frame;
    }
}

}  // namespace
