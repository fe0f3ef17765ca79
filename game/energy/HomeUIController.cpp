/*
 * Spawns a house's money icons as short-lived copies of one template. HouseMoneyController notices
 * a packet entering and calls AnimateMoney on its sibling HomeUIController; AnimateMoneyNormal is
 * the variant that also writes the label. Both get their copy from CloneIcon, tween it and
 * schedule its destruction once it has grown.
 */
#include "game/energy/HomeUIController.h"

#include <string>

#include "engine/tween/tween.h"
#include "game/energy/EnergyTransition.h"
#include "game/energy/HouseMoneyController.h"
#include "game/energy/Power.h"
#include "game/frame/GameManager.h"

namespace game {

// ---------------------------------------------------------------- HomeUIController

void HomeUIController::Start() {
    if (GameManager* gm = GameManager::instance) gm->LevelAboutToChangeEvent.Add(this, &HomeUIController::OnLevelChange);
}

// Stops tweens on the house's own transform only; the icon tweens belong to the clones.
void HomeUIController::OnLevelChange() { Tween::Kill(transform()); }

// Returns null when no template is set, and callers then skip the animation.
GameObject* HomeUIController::CloneIcon() {
    RectTransform* icon = moneyPos.get();
    if (!icon) return nullptr;
    return engine().Instantiate(icon->gameObject(), icon->transform()->position(), Quat(1, 0, 0, 0),
                                parentObj.get());
}

void HomeUIController::AnimateMoney() {
    Random& rnd = engine().random();
    // Start and end points are random, but the ranges keep the icon rising: at least from -3.0 to
    // 0.5, at most from -3.5 to 3.6.
    const float r1 = rnd.Range(-3.25f, 3.25f);
    const float r2 = rnd.Range(-3.5f, -3.0f);
    const float r3 = rnd.Range(-3.25f, 3.25f);
    const float r4 = rnd.Range(0.5f, 3.6f);
    GameObject* clone = CloneIcon();
    if (!clone) return;
    Transform* t = clone->transform();
    if (Image* img = clone->GetComponent<Image>()) {
        Tween::FadeOf(
            img, [img] { return img->color.a; }, [img](float a) { img->color.a = a; }, 0.0f, 1.3f);
    }
    Tween::MoveLocal(t, Vec3(r3, r4, 0), 0.25f).From(Vec3(r1, r2, 0));
    Ref<GameObject> go(clone);
    // Destruction is due about 0.25 + 1.31 = 1.56 s after the start, past the end of the 1.3 s
    // fade. The Ref covers a clone that is gone before the growth ends.
    Tween::Scale(t, Vec3(1.5f), 0.25f).OnComplete([go] {
        if (GameObject* g = go.get()) eng::Destroy(g, 1.31f);
    });
}

void HomeUIController::AnimateMoneyNormal(int32_t moneyAmount) {
    // Written before cloning, so the amount updates even without an icon template.
    if (Text* label = moneyText.get()) label->text = "$" + std::to_string(moneyAmount);
    GameObject* clone = CloneIcon();
    if (!clone) return;
    Transform* t = clone->transform();
    Tween::LocalMoveY(t, 0.2f, 0.5f);
    Ref<GameObject> go(clone);
    Tween::Scale(t, Vec3(1.5f), 0.25f).OnComplete([go] {
        // About 0.75 s in total, leaving time for the 0.5 s rise to finish.
        if (GameObject* g = go.get()) eng::Destroy(g, 0.5f);
    });
}

// ---------------------------------------------------------------- HouseMoneyController

void HouseMoneyController::Awake() {
    box = GetComponent<BoxCollider>();
    uiController = GetComponent<HomeUIController>();
    energyTransition = GetComponent<EnergyTransition>();
}

void HouseMoneyController::OnTriggerEnter(Collider* other) {
    // Any packet throws an icon, whichever node sent it.
    if (other && other->GetComponent<Power>())
        if (HomeUIController* ui = uiController.get()) ui->AnimateMoney();
}

ENG_COMPONENT(HomeUIController)
ENG_BINDABLE(HomeUIController, AnimateMoneyNormal)
ENG_BINDABLE(HomeUIController, AnimateMoney)
ENG_COMPONENT(HouseMoneyController)

}  // namespace game
