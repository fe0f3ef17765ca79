#pragma once
// The guide line of a node: follows its points while a cable is drawn and
// collapses onto its start once the cable is released onto a target.
#include <vector>

#include "game/common.h"

namespace eng {
class LineRenderer;
}

namespace game {

class CableController;

class PathController : public Component {
    Ref<CableController> cableC;
    Ref<LineRenderer> pathway;
    std::vector<Ref<Transform>> points;

public:
    template <class V> void Fields(V& v) {
        v("cableC", cableC, Shown);
        v("pathway", pathway, Shown);
        v("points", points, Shown);
    }

    void Awake() override;
    void Update() override;
};

}  // namespace game
