#pragma once
// One currency of the heads-up display: its count, its label and icon, the
// pulse when the count changes, the icon copies that fly in when money is
// earned from a point in the world and out when it is spent on something,
// and the count kept in the settings store between runs.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/ui/ui.h"
#include "game/common.h"
#include "game/economy/ResourceType.h"

namespace eng {
class Camera;
}

namespace game {

class ResourceController : public Component {
public:
    // (oldCurrency, newCurrency), after the change.
    using ResourceChangedDelegate = std::function<void(int32_t, int32_t)>;
    // Called with the spend target once the flying icon has reached it.
    using ResourceSpendCallbackDelegate = std::function<void(Transform*)>;

    // Throttle of the store writes, per currency.
    static constexpr float kSaveInterval = 0.25f;

    ResourceType resourceType = ResourceType::Gold;
    // References
    Ref<RectTransform> resourceIcon;
    Ref<Text> resourceCountText;
    Event<int32_t, int32_t> ResourceChangedEvent;
    Ref<Camera> mainCam;
    // Debug
    int32_t editorStartingCount = 0;
    int32_t resourceCount = 0;
    std::string saveName;
    bool needsSave = false;
    float lastSaveTimestamp = 0;

    template <class V> void Fields(V& v) {
        v("resourceType", resourceType);
        v("resourceIcon", resourceIcon);
        v("resourceCountText", resourceCountText);
        v("ResourceChangedEvent", ResourceChangedEvent);
        v("mainCam", mainCam, Shown);
        v("editorStartingCount", editorStartingCount);
        v("resourceCount", resourceCount, Shown);
        v("saveName", saveName, Shown);
        v("needsSave", needsSave, Shown);
        v("lastSaveTimestamp", lastSaveTimestamp, Shown);
    }

    // Earn from a world point: an icon copy pops up there and flies to the
    // display; the count grows when it lands (0.7 s later).
    void AddResource(int32_t amount, const Vec3& worldPos);
    void AddResource(int32_t amount);
    int32_t GetResource() const { return resourceCount; }
    void SetResource(int32_t count);
    // Without any animation.
    void ModifyResource(int32_t amount);
    // False, and nothing changes, when the count is below the amount.
    bool SpendResource(int32_t amount);
    // As above; on success an icon copy flies to `spendTarget` and `callback`
    // gets the target when it arrives. The count drops at once.
    bool SpendResource(int32_t amount, Transform* spendTarget, ResourceSpendCallbackDelegate callback);
    void SaveCurrency() { needsSave = true; }
    // Writes the count at once, as part of a purchase; the throttle's next
    // write waits its quarter second from here.
    void SaveNow();

    // Earnings whose icon is still in the air.
    int64_t pendingEarnings() const { return pendingEarnings_; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Routine SpendAnimationRoutine(Ref<Transform> target, ResourceSpendCallbackDelegate callback);
    void AnimateIconAndText();
    void UpdateText();
    void PerformSave();

    // A world point in screen pixels through mainCam.
    Vec2 ToScreen(const Vec3& world) const;
    GameObject* CloneIcon();

    int64_t pendingEarnings_ = 0;
};

}  // namespace game
