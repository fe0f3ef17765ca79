#pragma once
// A house of the stage: its locked placeholder, its level-0 look and the
// models of levels 1 to 3, the rise into place when it is unlocked, and the
// number by which the unlock upgrade picks it.
#include <vector>

#include "game/common.h"

namespace eng {
class Collider;
class ParticleSystem;
}  // namespace eng

namespace game {

class Seeker;
class EnergyTransition;

enum class HouseLevel : int32_t { Level0 = 0, Level1 = 1, Level2 = 2, Level3 = 3 };

class HouseController : public Sleeper {
public:
    HouseLevel houseLevel = HouseLevel::Level0;
    Ref<Seeker> seeker;
    std::vector<Ref<GameObject>> HouseModels;
    Ref<Transform> modelHolders;
    Ref<GameObject> currentHouse;
    Ref<EnergyTransition> energy;
    Ref<GameObject> cablePuller;
    Ref<GameObject> baseHouse;
    Ref<GameObject> unlockedHouse;
    bool isHouseUnlock = false;
    Ref<Collider> cldr;
    bool setUnlockPos = false;
    std::vector<Ref<GameObject>> circles;
    Ref<ParticleSystem> puf;
    std::vector<Vec3> scaleFactor;
    Ref<Transform> CanvasCradle;

    template <class V> void Fields(V& v) {
        v("houseLevel", houseLevel, Shown);
        v("seeker", seeker, Shown);
        v("HouseModels", HouseModels, Shown);
        v("modelHolders", modelHolders);
        v("currentHouse", currentHouse, Shown);
        v("energy", energy, Shown);
        v("cablePuller", cablePuller);
        v("baseHouse", baseHouse);
        v("unlockedHouse", unlockedHouse);
        v("isHouseUnlock", isHouseUnlock);
        v("cldr", cldr, Shown);
        v("setUnlockPos", setUnlockPos, Shown);
        v("circles", circles);
        v("puf", puf);
        v("scaleFactor", scaleFactor);
        v("CanvasCradle", CanvasCradle);
    }

    // Height at which every house stands once it has risen.
    static constexpr float kUnlockedHeight = 0.75f;

    void NextHouseLevel(int32_t index);
    void SetMoney(int32_t moneyIndex);
    void GoToBase();
    void BaseHouse();
    void FirstHouse(const std::vector<Vec3>& scale, int32_t index);
    void SecondHouse(const std::vector<Vec3>& scale, int32_t index);
    void ThirdHuse(const std::vector<Vec3>& scale, int32_t index);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnValidate() override;

    // `s` follows this house's level (its shell's fit) and is woken when
    // the level changes.
    void WakeOnLevelChange(Sleeper* s) { levelFollowers_.Add(s); }

private:
    WakeList levelFollowers_;
    void HouseState(HouseLevel level);
    void AllHouses();
    void OnLevelChanged();
    // Shared tail of the three model looks.
    void ShowModelLook(int32_t circle, const std::vector<Vec3>& scale, int32_t index, const Vec3& cradle);
};

class HouseIdentity : public Sleeper {
public:
    Ref<HouseController> houseController;
    int32_t houseID = 0;

    template <class V> void Fields(V& v) {
        v("houseController", houseController, Shown);
        v("houseID", houseID);
    }

    void Awake() override;
    void Start() override;
    void Update() override;
};

}  // namespace game

ENG_ENUM(game::HouseLevel, Level0, Level1, Level2, Level3)
