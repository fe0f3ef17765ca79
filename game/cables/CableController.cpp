/*
 * Turns a finger drag into a cable between two nodes. On the current drawer, a touch that hits a
 * path collider sets isSelected, the finger leaving those colliders swaps it for isDrawCableWay,
 * and release clears both. While drawing, each held frame casts a ray from the puller and leaves
 * the result in the node's own Seeker (isContact, cableTargetPos) and in cableLenght. Release
 * reads that result to stretch the cable, and ConnectionManager's cableInputControl makes the
 * touch handlers return early until the stretch lands.
 */
#include "game/cables/CableController.h"

#include "engine/platform/audio.h"
#include "engine/platform/haptics.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"
#include "game/cables/ConnectionManager.h"
#include "game/cables/Seeker.h"
#include "game/energy/EjectEnergy.h"

namespace game {

namespace {
ConnectionManager& Connections() { return *ConnectionManager::instance; }
}  // namespace

// Looked up here because IsTheDistributor, called from Start, already needs ejectEnergy.
void CableController::Awake() {
    ejectEnergy = GetComponent<EjectEnergy>();
    seeker = GetComponentInChildren<Seeker>(true);
}

void CableController::Start() {
    IsTheDistributor();
    // The seeker rests at its local origin; ResetPathWay and a lost aim send it back there in
    // local coordinates.
    seekerStartPos = Vec3(0, 0, 0);
    if (Transform* model = cableModel.get()) model->gameObject()->SetActive(false);
    InputManager* input = InputManager::instance;
    // The handlers dereference both managers without a check, so they are subscribed only when
    // both exist.
    if (!input || !ConnectionManager::instance) return;  // nothing to draw with
    input->TouchStartEvent.Add(this, &CableController::OnStart);
    input->TouchContinueEvent.Add(this, &CableController::OnContinue);
    input->TouchEndEvent.Add(this, &CableController::OnEnd);
}

void CableController::IsTheDistributor() {
    if (isAccumulator && ejectEnergy) ejectEnergy->idlingPower = true;
}

bool CableController::FingerRay(RaycastHit& out) const {
    Camera* cam = Camera::main();
    if (!cam) return false;
    const Ray ray = cam->ScreenPointToRay(InputManager::instance->fingerScreenPos);
    return engine().Get<Physics>().Raycast(ray, out, kInfinity, pathLayer);
}

// ---------------------------------------------------------------- touch start

void CableController::OnStart(InputManager::TouchData data) {
    (void)data;
    if (Connections().cableInputControl) return;
    Selected();
}

void CableController::Selected() {
    // Comes before the drawer check, so a touch blocks the booster from any node; ResetPathWay
    // lifts the block on release.
    Connections().SetBlockBooster(true);
    if (!Connections().controlCable || !isCurrentDrawer) return;
    if (!FingerRay(hit)) return;
    isSelected = true;
    engine().Get<Audio>().Play("cable_pick");
}

// ---------------------------------------------------------------- while held

void CableController::OnContinue(InputManager::TouchData data) {
    (void)data;
    if (Connections().cableInputControl) return;
    if (isSelected && isCurrentDrawer) PrepareToDrawLine();
    // Tested after PrepareToDrawLine, which may have just set isDrawCableWay, so aiming starts in
    // the same frame the finger leaves.
    if (isCurrentDrawer && isDrawCableWay) {
        DrawToCablePath();
        RotatingCablePuller();
    }
}

void CableController::PrepareToDrawLine() {
    Connections().SetBlockBooster(true);
    if (!FingerRay(hit)) {
        // The finger has left every node: the cable is being drawn.
        isSelected = false;
        isDrawCableWay = true;
    }
}

void CableController::DrawToCablePath() {
    Connections().SetBlockBooster(true);
    Transform* puller = cablePuller.get();
    if (!puller) return;
    // The puller faces away from the finger (as of last frame's turn), so its
    // back points at it.
    pointRay = Ray{puller->position(), -puller->forward()};
    Physics& physics = engine().Get<Physics>();
    Seeker* own = seeker.get();

    if (physics.Raycast(pointRay, pointHit, kInfinity, pathLayer)) {
        CableController* other = pointHit.collider->GetComponent<CableController>();
        // A target must be another node that is still unconnected; comparing seekers rules out
        // this node's own collider.
        if (other && other->seeker.get() != own && !other->isConnected && own) {
            // Needed on every frame of aim, since Seeker::Update drops the flag each time it runs.
            if (Seeker* theirs = other->seeker.get()) theirs->Aimed();
            own->isContact = true;
            own->cableTargetPos = other->cablePuller.get();
            if (cableStartPos && other->cablePuller)
                cableLenght = own->CalculateCableLenght(cableStartPos.get(), other->cablePuller.get());
            if (seekerPos && other->seekerPos) seekerPos->SetPosition(other->seekerPos->position());
        }
    }
    // Only a ray that finds nothing clears the aim: a connected node, this
    // node itself or any other path collider keep the previous target.
    if (!physics.Raycast(pointRay, pointHit, kInfinity, pathLayer)) {
        if (own) own->isContact = false;
        if (cableEndPos && cableStartPos) cableEndPos->SetPosition(cableStartPos->position());
        cableLenght = 0;
        if (seekerPos) seekerPos->SetLocalPosition(seekerStartPos);
    }
}

// Puts the finger on a horizontal plane at the puller's height, so the look direction has no
// vertical part. With the puller at (0, 0, 0) and the finger at (0, 0, 5), the look direction is
// (0, 0, -5), and the back, along which DrawToCablePath casts, points at the finger.
void CableController::RotatingCablePuller() {
    Transform* puller = cablePuller.get();
    Camera* cam = Camera::main();
    if (!puller || !cam) return;
    const Ray ray = cam->ScreenPointToRay(InputManager::instance->fingerScreenPos);
    const Plane ground(kUp, puller->position());
    float enter = 0;
    if (!ground.Raycast(ray, enter)) return;
    const Vec3 p = ray.GetPoint(enter);
    puller->SetLocalRotation(LookRotation(puller->position() - p, kUp));
}

// ---------------------------------------------------------------- release

void CableController::OnEnd(InputManager::TouchData data) {
    (void)data;
    if (Connections().cableInputControl) return;
    // ResetPathWay leaves isContact and the target alone, so PullToCable can still read the aim of
    // the last held frame.
    ResetPathWay();
    PullToCable();
}

void CableController::ResetPathWay() {
    Seeker* own = seeker.get();
    if (own && own->isContact) lineControl = true;
    if (isCurrentDrawer && seekerPos) Tween::MoveLocal(seekerPos.get(), seekerStartPos, 0.5f);
    isSelected = false;
    isDrawCableWay = false;
    if (ConnectionManager* cm = ConnectionManager::instance) cm->SetBlockBooster(false);
}

void CableController::PullToCable() {
    Seeker* own = seeker.get();
    if (!own || !own->isContact || !isCurrentDrawer) return;
    if (cableModel) cableModel->gameObject()->SetActive(true);
    // Held until landed runs, so a new touch cannot re-aim or start another pull while this cable
    // stretches.
    Connections().cableInputControl = true;
    RotateCable(own->cableTargetPos.get());
    if (seekerPos) seekerPos->gameObject()->SetActive(false);

    // The node may be gone when the tween completes, so the callback holds a Ref and looks the
    // node up again.
    Ref<CableController> self(this);
    auto landed = [self] {
        CableController* c = self.get();
        if (!c) return;
        if (c->isAccumulator) c->PowerUp();
        if (Transform* end = c->cableEndPos.get())
            if (Collider* col = end->gameObject()->GetComponent<Collider>()) col->SetEnabled(true);
        if (ConnectionManager* cm = ConnectionManager::instance) cm->cableInputControl = false;
    };
    // A length of 4 scales the model to z 4 in one second, while the end travels to local z -4 in
    // a quarter of that, before landed switches on its collider. Without a model landed runs at
    // once, which frees the input lock right away.
    if (Transform* model = cableModel.get()) {
        Tween::ScaleZ(model, cableLenght, 1.0f).OnComplete(landed);
    } else {
        landed();
    }
    if (Transform* end = cableEndPos.get()) Tween::LocalMoveZ(end, -cableLenght, 0.25f);
}

void CableController::RotateCable(Transform* targetPos) {
    Transform* puller = cablePuller.get();
    if (!puller || !targetPos || !cableStartPos) return;
    puller->SetLocalRotation(LookRotation(cableStartPos->position() - targetPos->position(), kUp));
}

void CableController::PowerUp() {
    if (ejectEnergy && cableEndPos) ejectEnergy->IdlePowerFlowing(cableEndPos->position());
}

// ---------------------------------------------------------------- socket search

Seeker* CableController::GetSocketBelow() {
    Seeker* own = seeker.get();
    if (!seekerPos || !own) return nullptr;
    std::vector<Collider*> found;
    engine().Get<Physics>().OverlapSphere(seekerPos->position(), seekerRadius, seekerLayer, found);
    hitColliders.assign(found.begin(), found.end());
    // The first seeker other than our own wins. If the sphere finds only our own or colliders
    // without a seeker, the earlier contact stays, as just an empty result clears it.
    for (Collider* c : found) {
        Seeker* other = c->GetComponent<Seeker>();
        if (!other || other == own) continue;
        own->isContact = true;
        own->cableTargetPos = other->transform();
        if (cableStartPos) own->CalculateCableLenght(cableStartPos.get(), other->transform());
        GoToSocket(other);
        return other;
    }
    if (found.empty()) {
        own->cableTargetPos = nullptr;
        own->isContact = false;
    }
    return nullptr;
}

void CableController::GoToSocket(Seeker* targetSocket) {
    if (seekerPos && targetSocket) Tween::Move(seekerPos.get(), targetSocket->GetCenter(), 0.75f);
}

ENG_COMPONENT(CableController)
ENG_BINDABLE(CableController, ResetPathWay)
ENG_BINDABLE(CableController, PowerUp)
ENG_BINDABLE(CableController, GetSocketBelow)

}  // namespace game
