/*
 * Collects world-space debug lines and hands out those still due. Boxes and spheres are broken
 * into segments that go through Line, which applies the on/off switch and the cap. lines_ and
 * until_ are parallel arrays, so one index means the same line in both. Adding while enabled and
 * reading both prune first, so stale shapes go at the first such call in a new frame.
 * ColliderLines and BoxLines bypass this store and append to the caller's vector.
 */
#include "engine/dev/debug_draw.h"

#include <cmath>

#include "engine/core/fmath.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"

namespace eng {

namespace {
// Frame and time of the engine the game is running, or frame 0 outside one.
int64_t FrameNow() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->frameCount() : 0;
}
double TimeNow() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->timeExact() : 0;
}
}  // namespace

// Does its work once per frame number; later calls in that frame return early, so lines added
// meanwhile stay. Both arrays are compacted in step and in order: with until_ {-1, 5, 2} at time
// 3, only the 5 survives.
void DebugDraw::Prune() {
    const int64_t frame = FrameNow();
    if (frame == frame_) return;
    frame_ = frame;
    dropped_ = 0;
    const double now = TimeNow();
    size_t keep = 0;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (until_[i] >= 0 && now < until_[i]) {
            lines_[keep] = lines_[i];
            until_[keep++] = until_[i];
        }
    lines_.resize(keep);
    until_.resize(keep);
}

void DebugDraw::Line(const Vec3& a, const Vec3& b, const Color& color, float seconds) {
    if (!enabled) return;
    Prune();
    // At the cap the new line is refused and older ones stay, so a box may lose some of its edges.
    if (lines_.size() >= kMaxLines) {
        ++dropped_;
        return;
    }
    lines_.push_back({a, b, color});
    until_.push_back(seconds > 0 ? TimeNow() + seconds : -1.0);
}

void DebugDraw::WireBox(const Vec3& center, const Vec3& size, const Quat& rotation, const Color& color,
                        float seconds) {
    Obb b;
    b.center = center;
    b.axis[0] = rotation * kRight;
    b.axis[1] = rotation * kUp;
    b.axis[2] = rotation * kForward;
    // A negative size gives the same box: -2 becomes a half extent of 1.
    b.half = glm::abs(size) * 0.5f;
    WireBox(b, color, seconds);
}

void DebugDraw::BoxLines(const Obb& box, const Color& color, std::vector<DebugLine>& out) {
    Vec3 corner[8];
    // Bits 0, 1 and 2 of i choose the sign along x, y and z: corner 5 is +x, -y, +z.
    for (int i = 0; i < 8; ++i) {
        const float sx = (i & 1) ? 1.f : -1.f, sy = (i & 2) ? 1.f : -1.f, sz = (i & 4) ? 1.f : -1.f;
        corner[i] = box.center + box.axis[0] * (sx * box.half.x) + box.axis[1] * (sy * box.half.y) +
                    box.axis[2] * (sz * box.half.z);
    }
    // The twelve edges: corners that differ in one bit.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit)) out.push_back({corner[i], corner[i | bit], color});
}

void DebugDraw::WireBox(const Obb& box, const Color& color, float seconds) {
    if (!enabled) return;
    std::vector<DebugLine> edges;
    BoxLines(box, color, edges);
    for (const DebugLine& l : edges) Line(l.a, l.b, l.color, seconds);
}

void DebugDraw::WireSphere(const Vec3& center, float radius, const Color& color, float seconds) {
    if (!enabled) return;
    constexpr int kSegments = 32;
    const Vec3 axes[3][2] = {{kRight, kUp}, {kUp, kForward}, {kForward, kRight}};
    for (auto& ax : axes) {
        Vec3 prev = center + ax[0] * radius;
        // Step 32 completes the turn and closes the circle, so a sphere takes 96 lines.
        for (int s = 1; s <= kSegments; ++s) {
            const float a = 6.2831853f * static_cast<float>(s) / kSegments;
            const Vec3 p = center + (ax[0] * Cos(a) + ax[1] * Sin(a)) * radius;
            Line(prev, p, color, seconds);
            prev = p;
        }
    }
}

void DebugDraw::ColliderLines(Engine& e, std::vector<DebugLine>& out) {
    Physics* physics = e.TryGet<Physics>();
    if (!physics) return;  // the first collider ever made brings the physics world up
    std::vector<Collider*> found;
    for (Transform* root : e.roots()) {
        found.clear();
        root->gameObject()->GetComponentsInChildren(found);
        for (Collider* c : found)
            if (c->isActiveAndEnabled())
                BoxLines(physics->WorldBox(c), c->isTrigger ? kTriggerColor : kColliderColor, out);
    }
}

const std::vector<DebugLine>& DebugDraw::Lines() {
    Prune();
    return lines_;
}

}  // namespace eng
