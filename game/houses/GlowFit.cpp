#include "game/houses/GlowFit.h"

#include "game/houses/HouseController.h"
#include "game/toolkit/KovraUtilities.h"

namespace game {

ENG_COMPONENT(GlowFit)

void GlowFit::Awake() {
    house = GetComponentInParent<HouseController>();
    if (HouseController* h = house.get()) h->WakeOnLevelChange(this);
}

bool GlowFit::Target(Vec3& scale, Vec3& offset) const {
    const HouseController* h = house.get();
    if (!h) return false;
    const auto level = static_cast<size_t>(h->houseLevel);
    if (level >= levelScales.size() || level >= levelOffsets.size()) return false;
    scale = levelScales[level];
    offset = levelOffsets[level];
    return true;
}

void GlowFit::OnValidate() {
    Sleeper::OnValidate();
    if (HouseController* h = house.get()) h->WakeOnLevelChange(this);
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
    // Only the house's level changes the target, and nothing else moves the
    // shell: fitted (or with nothing to fit to), it sleeps until the level
    // changes.
    if (!Target(scale, offset)) return Sleep();
    Transform* t = transform();
    if (t->localScale() == scale && t->localPosition() == offset) return Sleep();
    const float dt = engine().deltaTime();
    auto step = [&](const Vec3& from, const Vec3& to) {
        const Vec3 next = KovraUtilities::Decay(from, to, fitRate, dt);
        return glm::length(next - to) < 1e-4f ? to : next;
    };
    t->SetLocalScale(step(t->localScale(), scale));
    t->SetLocalPosition(step(t->localPosition(), offset));
}

}  // namespace game
