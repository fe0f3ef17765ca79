/*
 * Holds the state of a node's drag and the scene parts the drag moves. The aim is split in two:
 * the Seeker keeps the contact flag and the target, while this class keeps the drag flags and the
 * cable's length. The touch handlers can stay private because Start subscribes them itself. The
 * class's methods read isCurrentDrawer and isConnected but do not set them.
 */
#pragma once
// One cable node: the station's or a house's. The node that is the current
// drawer lets the player drag its cable out, aim it at another node and
// release; the cable then stretches onto the target and, for the station's
// node, the energy starts flowing.
#include <vector>

#include "engine/physics/physics.h"
#include "game/cables/Seeker.h"
#include "game/common.h"
#include "game/energy/EjectEnergy.h"
#include "game/input/InputManager.h"

namespace game {

class CableController : public Component {
public:
    // Requirements
    LayerMask pathLayer;

private:
    Ref<Seeker> seeker;
    Ref<EjectEnergy> ejectEnergy;

public:
    // Cable Settings
    Ref<Transform> cableStartPos;
    Ref<Transform> seekerPos;
    Ref<Transform> cablePuller;
    Ref<Transform> cableModel;
    Ref<Transform> cableEndPos;
    // Properties
    bool lineControl = false;
    bool isCurrentDrawer = false;
    // Distance from cableStartPos to the aimed node's cablePuller, or 0 once the aim is lost.
    // PullToCable uses it both as the model's z scale and as the end's travel.
    float cableLenght = 0;
    bool isSelected = false;

private:
    // Takes over from isSelected once the finger ray misses, and ends on release.
    bool isDrawCableWay = false;
    // Marks the node that has idlingPower switched on at Start and calls PowerUp when its cable
    // lands.
    bool isAccumulator = false;

public:
    // DrawToCablePath passes over a node with this set when it looks for a target.
    bool isConnected = false;

private:
    Vec3 screenPoint{0, 0, 0};
    // In seekerPos's local space, not world space.
    Vec3 seekerStartPos{0, 0, 0};
    RaycastHit hit;
    Ray pointRay;
    RaycastHit pointHit;

public:
    // Seeker Configs
    LayerMask seekerLayer;
    float seekerRadius = 0;

private:
    std::vector<Ref<Collider>> hitColliders;
    Vec3 virtualPos{0, 0, 0};

public:
    Ref<GameObject> currentCircle;

    template <class V> void Fields(V& v) {
        v("pathLayer", pathLayer);
        v("seeker", seeker, Shown);
        v("ejectEnergy", ejectEnergy, Shown);
        v("cableStartPos", cableStartPos);
        v("seekerPos", seekerPos);
        v("cablePuller", cablePuller);
        v("cableModel", cableModel);
        v("cableEndPos", cableEndPos);
        v("lineControl", lineControl);
        v("isCurrentDrawer", isCurrentDrawer);
        v("cableLenght", cableLenght);
        v("isSelected", isSelected);
        v("isDrawCableWay", isDrawCableWay, Shown);
        v("isAccumulator", isAccumulator, Shown);
        v("isConnected", isConnected);
        v("screenPoint", screenPoint, Shown);
        v("seekerStartPos", seekerStartPos, Shown);
        v("seekerLayer", seekerLayer);
        v("seekerRadius", seekerRadius);
        v("hitColliders", hitColliders, Shown);
        v("virtualPos", virtualPos, Shown);
        v("currentCircle", currentCircle);
    }

    void ResetPathWay();
    void PowerUp();
    // Returns the other node's socket or null; a find also records it as the target and sends
    // seekerPos gliding to it.
    Seeker* GetSocketBelow();

    Seeker* socket() const { return seeker.get(); }
    bool drawingCableWay() const { return isDrawCableWay; }

    void Awake() override;
    void Start() override;

private:
    void OnStart(InputManager::TouchData data);
    void OnContinue(InputManager::TouchData data);
    void OnEnd(InputManager::TouchData data);
    void Selected();
    void PrepareToDrawLine();
    void DrawToCablePath();
    void RotatingCablePuller();
    void PullToCable();
    void RotateCable(Transform* targetPos);
    void IsTheDistributor();
    void GoToSocket(Seeker* targetSocket);
    bool FingerRay(RaycastHit& out) const;
};

}  // namespace game
