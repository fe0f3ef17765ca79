#pragma once
// The power station: its level and model, the figures the station panel
// shows, and the packet timing handed to its emitter.
#include <cstdint>
#include <limits>
#include <vector>

#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace eng {
class Renderer;
class Material;
}  // namespace eng

namespace game {

class EjectEnergy;

class Station : public MonoSingleton<Station> {
public:
    enum class StationLevel : int32_t { StationL1 = 0, StationL2 = 1, StationL3 = 2 };

    int32_t currentCableCount = 0;
    StationLevel stationLevel = StationLevel::StationL1;
    Ref<Transform> levelHolder;
    Ref<GameObject> currentStation;
    std::vector<Ref<GameObject>> StationModels;
    Ref<EjectEnergy> ejectEnergy;
    int32_t limitedElectricity = 0;
    int32_t hourlyElectricityProduction = 0;
    int32_t hourlyMoney = 0;
    int32_t canvasHourlyPower = 0;

    template <class V> void Fields(V& v) {
        v("currentCableCount", currentCableCount, Shown);
        v("stationLevel", stationLevel, Shown);
        v("levelHolder", levelHolder);
        v("currentStation", currentStation, Shown);
        v("StationModels", StationModels, Shown);
        v("ejectEnergy", ejectEnergy, Shown);
        v("limitedElectricity", limitedElectricity, Shown);
        v("hourlyElectricityProduction", hourlyElectricityProduction, Shown);
        v("hourlyMoney", hourlyMoney, Shown);
        v("canvasHourlyPower", canvasHourlyPower, Shown);
    }

    void ModelChanger(int32_t index);
    void SetProduction(float index);
    void SetFlow(float index);
    void SetPower(int32_t index);
    void SetProductPower(int32_t index);
    void SetCableCount(int32_t index);
    void SetMoneyHR(int32_t index);

    // Packets keep raising the hourly figures for as long as a stage runs;
    // they stop at the 32-bit limits rather than wrapping into negatives.
    void AddProductPower(int32_t amount) { hourlyElectricityProduction = SaturatingAdd(hourlyElectricityProduction, amount); }
    void AddMoneyHR(int32_t amount) { hourlyMoney = SaturatingAdd(hourlyMoney, amount); }
    // Each new connected cable halves production (toward zero).
    void HalveProductPower() { hourlyElectricityProduction /= 2; }

    void Awake() override;

private:
    void SetStation();
    void ModelState(StationLevel level);
};

// The station's windows: a slow glow that climbs for 3.5 seconds and falls
// for 3.5, endlessly.
class StationWindowsController : public Component {
public:
    float emissionCoeff = 0;
    Ref<Renderer> setRende;
    Ref<Material> mat;
    Color boostColor{0, 0, 0, 1};

    template <class V> void Fields(V& v) {
        v("emissionCoeff", emissionCoeff, Shown);
        v("setRende", setRende, Shown);
        // `mat` is the renderer's own material instance, not a scene
        // object, so field lists cannot carry it; it follows setRende.
        v("boostColor", boostColor);
    }

    // 0 at t = 0, 3.5 at 3.5 s, 0 again at 7 s.
    static float GlowAt(float t);

    void Awake() override;
    void Update() override;
};

}  // namespace game

ENG_ENUM(game::Station::StationLevel, StationL1, StationL2, StationL3)
