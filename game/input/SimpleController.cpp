/*
 * Two test components hang on InputManager's touch events, and its instance must exist before
 * either Start runs. The walker's handlers only store a wanted input; LateUpdate eases towards it,
 * then turns and moves the object, so it glides on after the finger lifts until the eased input
 * has died away. The label component rebuilds its whole text at start and on each touch event,
 * mixing the event's data with the manager's current state.
 */
#include "game/input/SimpleController.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/fmath.h"
#include "game/frame/GameManager.h"
#include "game/toolkit/KovraUtilities.h"

namespace game {

ENG_COMPONENT(SimpleController)
ENG_COMPONENT(InputTestInfoCanvas)

// ---------------------------------------------------------------- SimpleController

namespace {
constexpr float kFullInputDrag = 0.1f;  // screen widths of drag for full speed
constexpr float kArea = 4.0f;           // the walker stays inside -4..4 on x and z
}  // namespace

void SimpleController::Start() {
    InputManager::instance->TouchContinueEvent.Add(this, &SimpleController::OnTouchContinue);
    InputManager::instance->TouchEndEvent.Add(this, &SimpleController::OnTouchEnd);
}

void SimpleController::OnTouchContinue(InputManager::TouchData data) {
    Vec3 d = data.absoluteDelta;
    // A drag past the limit keeps its direction but is shortened: 0.3 becomes 0.1, which is full
    // input. A zero drag fails this test, so it is never normalised, which would divide by zero.
    if (glm::dot(d, d) > kFullInputDrag * kFullInputDrag) d = glm::normalize(d) * kFullInputDrag;
    // Vertical drag on the screen becomes movement along z: a y of 0.05 gives a z of 0.5.
    targetInput = {d.x / kFullInputDrag, 0, d.y / kFullInputDrag};
}

void SimpleController::OnTouchEnd(InputManager::TouchData data) {
    (void)data;
    targetInput = Vec3(0);
}

void SimpleController::LateUpdate() {
    const float dt = Time::deltaTime();
    smoothInput = KovraUtilities::Decay(smoothInput, targetInput, 10, dt);
    const float len = glm::length(smoothInput);
    // Returns before a look rotation is built from a vector with almost no direction, so the
    // object keeps its last facing.
    if (len < 0.001f) return;

    Transform* t = transform();
    const Quat target = LookRotation(smoothInput, kUp);
    // The factor stops at 1 so that a long frame lands on the target instead of turning past it.
    const Quat rot = eng::Slerp(t->rotation(), target, std::clamp(dt * rotationSpeed, 0.0f, 1.0f));
    // Walk along the facing the object had at the start of this step.
    Vec3 pos = t->position() + t->forward() * (dt * movementSpeed * len);
    // Each axis is limited alone, so the walker slides along an edge rather than sticking to it.
    pos.x = std::clamp(pos.x, -kArea, kArea);
    pos.z = std::clamp(pos.z, -kArea, kArea);
    t->SetPositionAndRotation(pos, rot);
}

// ---------------------------------------------------------------- InputTestInfoCanvas

namespace {
void AppendFixed(std::string& out, float x, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(x));
    // A value that rounds to zero prints without a sign: "-0.000" would
    // only confuse whoever reads the label.
    const char* s = buf;
    if (buf[0] == '-') {
        bool allZero = true;
        // At three decimals -0.0004 prints as "-0.000" and loses its sign, while "-0.001" contains
        // a 1 and keeps it.
        for (const char* p = buf + 1; *p; ++p)
            if (*p != '0' && *p != '.') allZero = false;
        if (allZero) ++s;
    }
    out += s;
}
}  // namespace

std::string InputTestInfoCanvas::FormatVector(const Vec3& v, int decimals) {
    std::string out = "(";
    AppendFixed(out, v.x, decimals);
    out += ", ";
    AppendFixed(out, v.y, decimals);
    out += ", ";
    AppendFixed(out, v.z, decimals);
    out += ")";
    return out;
}

void InputTestInfoCanvas::Start() {
    InputManager* im = InputManager::instance;
    im->TouchStartEvent.Add(this, &InputTestInfoCanvas::PrintData);
    im->TouchContinueEvent.Add(this, &InputTestInfoCanvas::PrintData);
    im->TouchEndEvent.Add(this, &InputTestInfoCanvas::PrintData);
    PrintData(im->touchData);
}

void InputTestInfoCanvas::PrintData(InputManager::TouchData data) {
    const InputManager* im = InputManager::instance;
    std::string s;
    s += "isLevelActive: ";
    s += GameManager::instance->isLevelActive ? "True" : "False";
    s += "\n\ntouchState:\n    ";
    if (const char* state = EnumNameOf(im->touchState)) s += state;
    s += "\nfingerScreenPos:\n    " + FormatVector(im->fingerScreenPos, 0);
    s += "\ninitialPos:\n    " + FormatVector(data.initialPos, 3);
    s += "\ncurrentPos:\n    " + FormatVector(data.currentPos, 3);
    s += "\nabsoluteDelta:\n    " + FormatVector(data.absoluteDelta, 3);
    s += "\nframeDelta:\n    " + FormatVector(data.frameDelta, 3);
    s += "\n";
    infoText->text = s;
}

}  // namespace game
