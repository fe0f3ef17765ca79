#include "game/houses/GlowFit.h"

#include "game/houses/HouseController.h"
#include "game/toolkit/KovraUtilities.h"

namespace game {

ENG_COMPONENT(GlowFit)

void GlowFit::Awake() { house = GetComponentInParent<HouseController>(); }

bool GlowFit::Target(Vec3& scale, Vec3& offset) const {
    const HouseController* h = house.get();
    if (!h) return false;
    const auto level = static_cast<size_t>(h->houseLevel);
    if (level >= levelScales.size() || level >= levelOffsets.size()) return false;
    scale = levelScales[level];
    offset = levelOffsets[level];
    return true;
}

// A stage opens with its houses at their stored level: no growing then.
void GlowFit::Start() {
    Vec3 scale, offset;
    if (!Target(scale, offset)) return;
    transform()->SetLocalScale(scale);
    transform()->SetLocalPosition(offset);
}

void GlowFit::LateUpdate() {
    Vec3 scale, offset;
    if (!Target(scale, offset)) return;
    Transform* t = transform();
    if (t->localScale() == scale && t->localPosition() == offset) return;  // fitted: leave the pose alone
    const float dt = engine().deltaTime();
    auto step = [&](const Vec3& from, const Vec3& to) {
        const Vec3 next = KovraUtilities::Decay(from, to, fitRate, dt);
        return glm::length(next - to) < 1e-4f ? to : next;
    };
    t->SetLocalScale(step(t->localScale(), scale));
    t->SetLocalPosition(step(t->localPosition(), offset));
}

}  // namespace game
