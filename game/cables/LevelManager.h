#pragma once
// Counts landings and opens the way to the next stage once the stage's target
// is reached: the next button becomes usable and its outline cycles colours.
#include <vector>

#include "engine/ui/ui.h"
#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class LevelManager : public MonoSingleton<LevelManager> {
public:
    // One entry per landing, always set. Kept as integers (1) because the
    // field lists have no packed boolean lists.
    std::vector<int32_t> Connected;
    int32_t maxConnectCount = 0;
    Event<> isAllCableConnect;
    Ref<Button> nextButton;
    // Outline Colors
    Ref<Image> buttonOutline;
    std::vector<Color> outLineColor;
    float maxColorDurations = 0;

    template <class V> void Fields(V& v) {
        v("Connected", Connected);
        v("maxConnectCount", maxConnectCount);
        v("isAllCableConnect", isAllCableConnect, Hidden);
        v("nextButton", nextButton);
        v("buttonOutline", buttonOutline);
        v("outLineColor", outLineColor);
        v("maxColorDurations", maxColorDurations);
        v("colorDurations", colorDurations, Shown);
        v("index", index, Shown);
    }

    void AllCablesConnect() { isAllCableConnect.Raise(); }
    void ControlConnections();

    void Start() override;
    void Update() override;

private:
    float colorDurations = 0;
    int32_t index = 0;
};

}  // namespace game
