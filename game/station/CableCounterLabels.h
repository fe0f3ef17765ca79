#pragma once
// The station panel's cable row: how many cables are connected and how many
// the station can hold at its level ("2" and "/ 3").
#include <string>

#include "engine/ui/ui.h"
#include "game/common.h"

namespace game {

class CableCounterLabels : public Component {
public:
    Ref<Text> connectedText;
    Ref<Text> allowanceText;
    int32_t connected = 0;
    int32_t allowance = 0;

    template <class V>
    void Fields(V& v) {
        v("connectedText", connectedText);
        v("allowanceText", allowanceText);
        v("connected", connected, Shown);
        v("allowance", allowance, Shown);
    }

    void Update() override;
};

}  // namespace game
