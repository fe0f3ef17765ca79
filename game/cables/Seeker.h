#pragma once
// A node's socket: what the node's own cable is aimed at, and the highlight
// circle that shows while another node's cable aims at this one.
#include "game/common.h"

namespace game {

class LightsController;

class Seeker : public Sleeper {
public:
    bool isContact = false;
    Ref<Transform> cableTargetPos;
    float posDistance = 0;
    // The house's lighting controller, when the socket sits under a house;
    // nothing reads it.
    Ref<LightsController> lights;
    Ref<GameObject> currentHouseCircle;
    bool isAnotherFound = false;

    template <class V> void Fields(V& v) {
        v("isContact", isContact);
        v("cableTargetPos", cableTargetPos);
        v("posDistance", posDistance);
        v("lights", lights);
        v("currentHouseCircle", currentHouseCircle);
        v("isAnotherFound", isAnotherFound);
    }

    Vec3 GetCenter() const { return transform()->position(); }
    Transform* ConnectionPos(Transform* targetPos) const { return targetPos; }
    float CalculateCableLenght(Transform* cableStartPos, Transform* cableEndPos);
    // Another node's cable aims here in this frame.
    void Aimed() {
        isAnotherFound = true;
        Wake();
    }

    void Awake() override;
    void Update() override;
};

// Marks the ground beside the sockets; nothing looks for it.
class Ground : public Component {
public:
    template <class V> void Fields(V& v) { (void)v; }
};

}  // namespace game
