#include "game/economy/ResourceController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/platform/store.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"
#include "game/frame/CameraManager.h"

namespace game {

ENG_COMPONENT(ResourceController)

namespace {
const Color kPulseGreen{0, 1, 0, 1};
const Color kPulseWhite{1, 1, 1, 1};

// A flying copy of the icon that is still in the scene when the routine
// flying it is stopped (its object deactivated or destroyed) goes with it.
struct CopyGuard {
    Ref<GameObject> copy;
    ~CopyGuard() {
        if (GameObject* go = copy.get(); go && !go->destroying()) go->engine().Destroy(go);
    }
};
}  // namespace

void ResourceController::Awake() {
    saveName = "n_" + EnumLabel(resourceType) + "_count";
    if (Prefs::HasKey(saveName)) {
        // A count is never below 0 in play; a negative one was edited in or
        // damaged on disk, and reads as nothing rather than as a debt.
        resourceCount = std::max<int32_t>(0, Prefs::GetInt(saveName, 0));
    } else {
        needsSave = true;  // the first frame step writes the starting count
    }
    if (engine().app.isEditor) {
        resourceCount = editorStartingCount;
        needsSave = true;
    }
    UpdateText();
}

void ResourceController::Start() {
    if (CameraManager* cm = CameraManager::instance.get()) mainCam = cm->mainCam;
}

void ResourceController::Update() {
    const float now = Time::time();
    if (needsSave && lastSaveTimestamp < now) {
        needsSave = false;
        lastSaveTimestamp = now + kSaveInterval;
        PerformSave();
    }
}

// The throttle may still hold a change back when the scene is unloaded or the
// game quits: write it now rather than lose what the player earned. An icon
// still in the air has not landed, so its amount was never earned: it dies
// with its flight.
void ResourceController::OnDestroy() {
    if (needsSave && !saveName.empty()) {
        needsSave = false;
        PerformSave();
    }
}

void ResourceController::SetResource(int32_t count) {
    const int32_t old = resourceCount;
    resourceCount = count;
    UpdateText();
    needsSave = true;
    if (ResourceChangedEvent.HasHandlers()) ResourceChangedEvent.Raise(old, resourceCount);
}

void ResourceController::AddResource(int32_t amount) {
    SetResource(SaturatingAdd(resourceCount, amount));
    AnimateIconAndText();
}

void ResourceController::ModifyResource(int32_t amount) { SetResource(SaturatingAdd(resourceCount, amount)); }

bool ResourceController::SpendResource(int32_t amount) {
    if (resourceCount < amount) return false;
    SetResource(SaturatingAdd(resourceCount, -static_cast<int64_t>(amount)));
    AnimateIconAndText();
    return true;
}

bool ResourceController::SpendResource(int32_t amount, Transform* spendTarget, ResourceSpendCallbackDelegate callback) {
    if (!SpendResource(amount)) return false;
    StartRoutine(SpendAnimationRoutine(Ref<Transform>(spendTarget), std::move(callback)));
    return true;
}

void ResourceController::UpdateText() {
    if (Text* t = resourceCountText.get()) t->text = std::to_string(resourceCount);
}

void ResourceController::SaveNow() {
    needsSave = false;
    lastSaveTimestamp = Time::time() + kSaveInterval;
    PerformSave();
}

void ResourceController::PerformSave() { Prefs::SetInt(saveName, resourceCount); }

Vec2 ResourceController::ToScreen(const Vec3& world) const {
    if (Camera* cam = mainCam.get()) {
        const Vec3 p = cam->WorldToScreenPoint(world);
        return {p.x, p.y};
    }
    // Without a camera there is nowhere to project from; fly from the icon.
    if (RectTransform* icon = resourceIcon.get()) return icon->ScreenPivot();
    return {0, 0};
}

GameObject* ResourceController::CloneIcon() {
    RectTransform* icon = resourceIcon.get();
    if (!icon) return nullptr;
    return engine().Instantiate(icon->gameObject(), icon->transform()->parent());
}

void ResourceController::AnimateIconAndText() {
    // A new pulse replaces one still running, so income arriving every few
    // frames does not leave old pulses fighting over the icon's scale.
    if (Text* label = resourceCountText.get()) {
        Tween::Kill(static_cast<Object*>(label));
        Ref<Text> ref(label);
        Tween::ColorOf(
            label, [ref] { return ref ? ref->color : kPulseWhite; },
            [ref](const Color& c) {
                if (ref) ref->color = c;
            },
            kPulseWhite, 0.5f)
            .From(kPulseGreen);
    }
    if (RectTransform* icon = resourceIcon.get()) {
        Transform* t = icon->transform();
        Tween::Kill(t);
        Tween::Scale(t, 0.55f, 0.05f).SetEase(Ease::OutCubic).From(1.f).OnComplete([t] {
            Tween::Scale(t, 1.f, 0.2f).SetEase(Ease::OutBack, 2.f);
        });
    }
}

void ResourceController::AddResource(int32_t amount, const Vec3& worldPos) {
    RectTransform* icon = resourceIcon.get();
    const Vec2 screen = ToScreen(worldPos);
    GameObject* copy = CloneIcon();
    if (!icon || !copy) {
        AddResource(amount);
        return;
    }
    SetScreenPosition(copy, screen);
    Transform* ct = copy->transform();
    pendingEarnings_ += amount;
    Ref<ResourceController> self(this);
    Tween::MoveLocal(ct, icon->transform()->localPosition(), 0.5f)
        .SetEase(Ease::InOutCubic)
        .SetDelay(0.2f)
        .OnComplete([self, amount] {
            // If the controller went first, its destroy step has booked it.
            ResourceController* rc = self.get();
            if (!rc) return;
            rc->pendingEarnings_ -= amount;
            rc->SetResource(SaturatingAdd(rc->resourceCount, amount));
            rc->AnimateIconAndText();
        });
    Tween::Scale(ct, 1.5f, 0.1f).From(0.f);
    Tween::Scale(ct, 0.f, 0.1f).SetDelay(0.6f);
    engine().Destroy(copy, 2.f);
}

Routine ResourceController::SpendAnimationRoutine(Ref<Transform> target, ResourceSpendCallbackDelegate callback) {
    GameObject* copy = CloneIcon();
    CopyGuard guard{Ref<GameObject>(copy)};
    if (copy) {
        Tween::Scale(copy->transform(), 1.5f, 0.1f).From(0.f);
        Tween::Scale(copy->transform(), 0.f, 0.05f).SetDelay(0.45f);
    }
    const Vec2 start = resourceIcon ? resourceIcon->ScreenPivot() : Vec2(0, 0);
    const float duration = 0.5f;
    float elapsed = 0;
    Vec2 last = start;
    while (elapsed < duration) {
        // A target that is gone leaves the copy where it last was.
        if (Transform* t = target.get()) last = ToScreen(t->position());
        const float k = std::min((elapsed / duration) * (elapsed / duration), 1.f);
        if (GameObject* go = guard.copy.get()) SetScreenPosition(go, start + (last - start) * k);
        elapsed += Time::deltaTime();
        co_await NextFrame();
    }
    if (Transform* t = target.get()) last = ToScreen(t->position());
    if (GameObject* go = guard.copy.get()) SetScreenPosition(go, last);
    co_await NextFrame();
    if (GameObject* go = guard.copy.get()) {
        go->SetActive(false);
        engine().Destroy(go, 0.1f);
    }
    guard.copy.Reset();
    if (callback) callback(target.get());
}

}  // namespace game
