/*
 * Every frame LateUpdate walks the list from bottom to top, works out a target pose for each entry
 * and hands it to StackElement::Tick, which moves each axis by its own law. Push and Remove change
 * the list first and raise their event afterwards; Pop and RemoveAt both end in Remove. Velocity
 * is kept in the element between frames, and a pass that has a root finishes by copying the list
 * into the debug mirror.
 */
#include "game/toolkit/StackController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/fmath.h"
#include "engine/tween/tween.h"
#include "game/toolkit/KovraUtilities.h"

namespace game {

// ---------------------------------------------------------------- element

StackElement::StackElement(Transform* e) : element(e) {}

void StackElement::Tick(const Vec3& targetPos, const Quat& targetRot, const ElementConfig& config) {
    Transform* t = element.get();
    if (!t) return;
    const Vec3 p = t->position();
    Vec3 next = p;
    const MovementType laws[3] = {config.xAxisMovement, config.yAxisMovement, config.zAxisMovement};
    for (int a = 0; a < 3; ++a) {
        switch (laws[a]) {
            case MovementType::Velocity:
                // The velocity component goes in by reference and carries over to the next frame.
                // The other laws neither read nor write it.
                next[a] = VelocityMovement(p[a], targetPos[a], config.velocityGain, config.velocityDamping,
                                           velocity[a]);
                break;
            case MovementType::MoveTowards:
                next[a] = MoveTowardsMovement(p[a], targetPos[a], config.moveTowardsSpeed);
                break;
            case MovementType::Decay: next[a] = DecayMovement(p[a], targetPos[a], config.decayLambda); break;
            default: break;  // an unknown law leaves the axis where it is
        }
    }
    t->SetPosition(next);
    // The clamp keeps a long frame from turning past the target: with a coefficient of 10, a 0.02
    // s frame covers 0.2 of the turn, while a 0.2 s frame would give 2 and is held at 1.
    const float k = std::clamp(Time::deltaTime() * config.rotationCoeff, 0.0f, 1.0f);
    t->SetRotation(eng::Slerp(t->rotation(), targetRot, k));
}

// Accelerates in proportion to the gap, damps the result towards zero, then moves by the new
// velocity. From rest, with a gap of 2, a gain of 50 and a 0.02 s frame, the velocity is 2 before
// damping.
float StackElement::VelocityMovement(float currentPos, float targetPos, float velocityGain, float velocityDamping,
                                     float& axisVelocity) {
    const float dt = Time::deltaTime();
    float v = axisVelocity + (targetPos - currentPos) * velocityGain * dt;
    v = KovraUtilities::Decay(v, 0.0f, velocityDamping, dt);
    axisVelocity = v;
    return currentPos + v * dt;
}

float StackElement::MoveTowardsMovement(float currentPos, float targetPos, float speed) {
    const float step = speed * Time::deltaTime();
    const float gap = targetPos - currentPos;
    // Landing exactly on the target avoids stepping back and forth across it: at speed 5 and 0.02
    // s the step is 0.1, so a gap of 0.06 is closed outright.
    if (std::fabs(gap) <= step) return targetPos;
    return currentPos + (gap > 0 ? step : -step);
}

float StackElement::DecayMovement(float currentPos, float targetPos, float decayLambda) {
    return KovraUtilities::Decay(currentPos, targetPos, decayLambda, Time::deltaTime());
}

// ---------------------------------------------------------------- stack

bool StackController::Push(Transform* tr) {
    // Using >= also refuses pushes when the limit has been lowered below the current count; a
    // limit of 0 refuses every push.
    if (GetElementCount() >= elementLimit) return false;
    stackElements.emplace_back(tr);
    if (bouncing) StartRoutine(BounceRoutine());
    if (ElementAddedEvent.HasHandlers()) ElementAddedEvent.Raise(tr);
    return true;
}

Transform* StackController::Pop() {
    // Popping an empty stack is a caller's mistake; answer none rather than
    // reading past the list.
    if (IsEmpty()) return nullptr;
    return RemoveAt(GetElementCount() - 1);
}

// Drops only the lowest entry that holds tr and keeps the order of the rest. Returns false, with
// no event, when there is no match.
bool StackController::Remove(Transform* tr) {
    for (size_t i = 0; i < stackElements.size(); ++i) {
        if (stackElements[i].element.get() != tr) continue;
        stackElements.erase(stackElements.begin() + static_cast<std::ptrdiff_t>(i));
        // Handlers see the list already without the element, and the loop is left straight after,
        // so its index is not used again once they have run.
        if (ElementRemovedEvent.HasHandlers()) ElementRemovedEvent.Raise(tr);
        return true;
    }
    return false;
}

Transform* StackController::RemoveAt(int32_t index) {
    Transform* tr = GetElement(index);
    if (!tr) return nullptr;
    Remove(tr);
    return tr;
}

Transform* StackController::GetElement(int32_t index) const {
    if (index < 0 || index >= GetElementCount()) return nullptr;
    return stackElements[static_cast<size_t>(index)].element.get();
}

Vec3 StackController::GetVelocity(int32_t index) const {
    if (index < 0 || index >= GetElementCount()) return Vec3(0);
    return stackElements[static_cast<size_t>(index)].velocity;
}

void StackController::LateUpdate() {
    Transform* root = stackRoot.get();
    if (!root) return;
    const Quat rootRot = root->rotation();
    // In Self space the axis turns with the root, so a tilted root leans the whole stack.
    const Vec3 direction = space == Space::Self ? rootRot * stackAxis : stackAxis;
    // Each element reads the one below after it has moved this frame, so a
    // root movement reaches the top of the stack within the same frame.
    for (size_t i = 0; i < stackElements.size(); ++i) {
        Vec3 targetPos;
        Quat targetRot;
        if (i == 0) {
            targetPos = root->position();
            // In World space the bottom element faces along the axis whatever the root's rotation;
            // those above copy the rotation of the one below.
            targetRot = space == Space::Self ? rootRot : LookRotation(stackAxis, kUp);
        } else {
            Transform* below = stackElements[i - 1].element.get();
            if (!below) continue;  // destroyed without being removed: a caller's mistake
            // The axis is not normalised, so its length scales the spacing: an axis of (0, 2, 0)
            // with padding 0.5 puts elements 1 unit apart.
            targetPos = below->position() + direction * elementPadding;
            targetRot = below->rotation();
        }
        stackElements[i].Tick(targetPos, targetRot, elementConfig);
    }
    SyncDebugView();
}

void StackController::SyncDebugView() {
    const size_t n = stackElements.size();
    if (debugElements.size() != n) debugElements.resize(n);
    if (debugVelocities.size() != n) debugVelocities.resize(n);
    for (size_t i = 0; i < n; ++i) {
        debugElements[i] = stackElements[i].element;
        debugVelocities[i] = stackElements[i].velocity;
    }
}

void StackController::OnValidate() {
    // A zero axis would stack every element on the same spot.
    const float len = glm::length(stackAxis);
    if (static_cast<double>(len) < 0.001) stackAxis = Vec3(0, 1, 0);
}

Routine StackController::BounceRoutine() {
    const int32_t count = GetElementCount();
    // Runs from the top down, one slot per 0.025 s, so with four elements the bottom one starts
    // 0.075 s after the top. The count is taken once, so later pushes do not lengthen this wave.
    for (int32_t i = count - 1; i >= 0; --i) {
        // The stack may have shrunk since the wave began; skip the slots
        // that are gone instead of reading past the list.
        if (Transform* t = GetElement(i)) {
            // The completion callback runs after the shrink, when the transform may already be
            // gone, so it holds a Ref and checks it again.
            Ref<Transform> ref(t);
            Tween::Scale(t, 0.75f, 0.05f).SetEase(Ease::OutCubic).OnComplete([ref] {
                if (Transform* back = ref.get()) Tween::Scale(back, 1.0f, 0.05f).SetEase(Ease::InCubic);
            });
        }
        co_await Wait(0.025);
    }
}

ENG_COMPONENT(StackController)

}  // namespace game
