#pragma once
// World-space debug lines for the developer build: game code and the tools
// add lines, wire boxes and spheres while a frame runs; the window's dev
// overlay draws them over that frame. A shape lasts for the frame it was
// added in, or for `seconds` of game time.
//
// Off unless --dev turned it on: then every call is one branch, and nothing
// is kept for a renderer that will never draw it.
#include <cstdint>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/geometry.h"

namespace eng {

struct DebugLine {
    Vec3 a{0, 0, 0}, b{0, 0, 0};
    Color color{1, 1, 1, 1};
};

class DebugDraw : public Subsystem {
public:
    bool enabled = false;

    void Line(const Vec3& a, const Vec3& b, const Color& color, float seconds = 0);
    // A box of `size` centred on `center`, turned by `rotation`.
    void WireBox(const Vec3& center, const Vec3& size, const Quat& rotation, const Color& color, float seconds = 0);
    void WireBox(const Obb& box, const Color& color, float seconds = 0);
    // Three great circles, one per axis plane.
    void WireSphere(const Vec3& center, float radius, const Color& color, float seconds = 0);

    // The boxes of every collider that takes part in physics now (active
    // object, enabled), as the queries see them; trigger volumes in their own
    // colour. Appended to `out`, apart from the lines the game added.
    static void ColliderLines(Engine& e, std::vector<DebugLine>& out);
    // The twelve edges of a box, appended to `out`.
    static void BoxLines(const Obb& box, const Color& color, std::vector<DebugLine>& out);
    static constexpr Color kColliderColor{0.55f, 1.0f, 0.45f, 1};
    static constexpr Color kTriggerColor{1.0f, 0.6f, 0.15f, 1};

    // What to draw now: this frame's shapes and the timed ones still running.
    const std::vector<DebugLine>& Lines();
    // Lines refused this frame because the frame already held the most kept.
    size_t dropped() const { return dropped_; }
    static constexpr size_t kMaxLines = size_t{1} << 18;

private:
    void Prune();
    std::vector<DebugLine> lines_;
    std::vector<double> until_;   // per line: game time it lasts to (< 0: its frame only)
    int64_t frame_ = -1;          // the frame the kept lines belong to
    size_t dropped_ = 0;
};

}  // namespace eng
