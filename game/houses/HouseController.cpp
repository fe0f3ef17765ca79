#include "game/houses/HouseController.h"

#include <algorithm>

#include "engine/physics/collider.h"
#include "engine/platform/audio.h"
#include "engine/render/particles.h"
#include "engine/tween/tween.h"
#include "game/cables/Seeker.h"
#include "game/energy/EnergyTransition.h"
#include "game/frame/GameManager.h"
#include "game/houses/HouseGhost.h"
#include "game/houses/HouseUpgradeManager.h"

namespace game {

ENG_COMPONENT(HouseController)
ENG_COMPONENT(HouseIdentity)

namespace {
void SetActive(const Ref<GameObject>& go, bool on) {
    if (GameObject* g = go.get()) g->SetActive(on);
}
}  // namespace

void HouseController::Awake() {
    seeker = GetComponentInChildren<Seeker>(true);
    energy = GetComponent<EnergyTransition>();
    cldr = GetComponent<Collider>();
    AllHouses();
    if (isHouseUnlock) SetActive(cablePuller, true);
}

void HouseController::AllHouses() {
    // A clone arrives with its original's list already copied over; the
    // models are always this house's own children.
    HouseModels.clear();
    if (Transform* holder = modelHolders.get())
        for (Transform* child : holder->children()) HouseModels.emplace_back(child->gameObject());
}

void HouseController::Start() {
    if (GameManager* gm = GameManager::instance.get())
        gm->LevelAboutToChangeEvent.Add(this, &HouseController::OnLevelChanged);
}

void HouseController::OnDestroy() {
    if (GameManager* gm = GameManager::instance.get())
        gm->LevelAboutToChangeEvent.Remove(this, &HouseController::OnLevelChanged);
}

void HouseController::OnLevelChanged() { Tween::Kill(transform()); }

void HouseController::Update() {
    if (isHouseUnlock) {
        SetActive(cablePuller, true);
        if (Collider* c = cldr.get()) c->SetEnabled(true);
        GoToBase();
        // Nothing but an edit locks a house again, and nothing else switches
        // its puller or volume: an unlocked house stays as this left it.
        // A locked one keeps polling for its unlock.
        Sleep();
    } else {
        SetActive(cablePuller, false);
        if (Collider* c = cldr.get()) c->SetEnabled(false);
    }
}

// An edit may lock the house again or change its level: everything that
// sleeps on its state looks again.
void HouseController::OnValidate() {
    Sleeper::OnValidate();
    if (auto* identity = GetComponent<HouseIdentity>()) identity->Wake();
    if (auto* ghost = GetComponent<HouseGhost>()) ghost->Wake();
    levelFollowers_.WakeAll();
}

void HouseController::GoToBase() {
    if (!setUnlockPos) return;
    setUnlockPos = false;
    engine().Get<Audio>().Play("house_rise");
    Ref<ParticleSystem> puff = puf;
    Tween::MoveY(transform(), kUnlockedHeight, 0.75f).SetEase(Ease::InOutBounce).OnComplete([puff] {
        if (ParticleSystem* p = puff.get()) p->Play();
    });
}

void HouseController::NextHouseLevel(int32_t index) {
    // A level without a model is a set-up error of the scene (the table
    // checks refuse it); changing nothing keeps the house whole.
    if (index < 0 || static_cast<size_t>(index) >= HouseModels.size()) return;
    for (auto& model : HouseModels) SetActive(model, false);
    currentHouse = HouseModels[static_cast<size_t>(index)];
    SetActive(currentHouse, true);
    houseLevel = static_cast<HouseLevel>(index);
    levelFollowers_.WakeAll();
    HouseState(houseLevel);
}

void HouseController::SetMoney(int32_t moneyIndex) {
    if (EnergyTransition* e = energy.get()) e->moneyAmount = moneyIndex;
}

void HouseController::HouseState(HouseLevel level) {
    switch (level) {
        case HouseLevel::Level0: BaseHouse(); break;
        case HouseLevel::Level1: FirstHouse(scaleFactor, 1); break;
        case HouseLevel::Level2: SecondHouse(scaleFactor, 2); break;
        case HouseLevel::Level3: ThirdHuse(scaleFactor, 3); break;
    }
}

void HouseController::BaseHouse() {
    GameObject* look = unlockedHouse.get();
    if (!look || scaleFactor.empty()) return;
    Tween::Scale(look->transform(), scaleFactor[0], 1.0f).SetEase(Ease::InOutExpo);
}

void HouseController::FirstHouse(const std::vector<Vec3>& scale, int32_t index) {
    SetActive(cablePuller, true);
    ShowModelLook(0, scale, index, Vec3(-1.5f, 2.2f, -3.5f));
}

void HouseController::SecondHouse(const std::vector<Vec3>& scale, int32_t index) {
    ShowModelLook(1, scale, index, Vec3(0.0f, 1.0f, 0.5f));
}

void HouseController::ThirdHuse(const std::vector<Vec3>& scale, int32_t index) {
    ShowModelLook(2, scale, index, Vec3(0.0f, 4.0f, -2.0f));
}

void HouseController::ShowModelLook(int32_t circle, const std::vector<Vec3>& scale, int32_t index,
                                    const Vec3& cradle) {
    SetActive(baseHouse, false);
    SetActive(unlockedHouse, false);
    if (Seeker* s = seeker.get(); s && static_cast<size_t>(circle) < circles.size()) {
        // The socket only ever switches its current circle; one swapped out
        // while lit (a finger aiming here as the level changes) would stay
        // lit for good. The new one lights in the socket's next frame if the
        // aim holds.
        const Ref<GameObject>& next = circles[static_cast<size_t>(circle)];
        if (GameObject* old = s->currentHouseCircle.get(); old && old != next.get()) old->SetActive(false);
        s->currentHouseCircle = next;
        s->Wake();
    }
    if (GameObject* model = currentHouse.get(); model && index >= 0 && static_cast<size_t>(index) < scale.size())
        Tween::Scale(model->transform(), scale[static_cast<size_t>(index)], 1.0f).SetEase(Ease::InOutBounce);
    if (Transform* holder = CanvasCradle.get()) Tween::MoveLocal(holder, cradle, 0.15f);
}

// ---------------------------------------------------------------- identity

void HouseIdentity::Awake() { houseController = GetComponent<HouseController>(); }

void HouseIdentity::Start() {
    if (HouseUpgradeManager* m = HouseUpgradeManager::instance.get()) m->AllHouseIDs.push_back(houseID);
}

void HouseIdentity::Update() {
    HouseController* house = houseController.get();
    HouseUpgradeManager* manager = HouseUpgradeManager::instance.get();
    if (!house || !manager) return;
    // Unlocked for good (an edit of the house wakes this again).
    if (house->isHouseUnlock) return Sleep();
    if (!manager->IsActive(houseID)) return;
    house->isHouseUnlock = true;
    house->setUnlockPos = true;
    house->Wake();
    if (auto* ghost = house->GetComponent<HouseGhost>()) ghost->Wake();
    SetActive(house->baseHouse, false);
    SetActive(house->unlockedHouse, house->houseLevel == HouseLevel::Level0);
    Sleep();
}

}  // namespace game
