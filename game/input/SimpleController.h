#pragma once
// Test tools for the touch tracker: a joystick-like walker driven by the
// drag, and a label that prints the tracker's readouts.
#include <string>

#include "engine/ui/ui.h"
#include "game/common.h"
#include "game/input/InputManager.h"

namespace game {

class SimpleController : public Component {
public:
    float movementSpeed = 0;
    float rotationSpeed = 0;

    template <class V> void Fields(V& v) {
        v("movementSpeed", movementSpeed);
        v("rotationSpeed", rotationSpeed);
        v("targetInput", targetInput, Shown);
        v("smoothInput", smoothInput, Shown);
    }

    const Vec3& TargetInput() const { return targetInput; }
    const Vec3& SmoothInput() const { return smoothInput; }

protected:
    void Start() override;
    void LateUpdate() override;

private:
    void OnTouchContinue(InputManager::TouchData data);
    void OnTouchEnd(InputManager::TouchData data);

    Vec3 targetInput{0, 0, 0};
    Vec3 smoothInput{0, 0, 0};
};

class InputTestInfoCanvas : public Component {
public:
    Ref<Text> infoText;

    template <class V> void Fields(V& v) { v("infoText", infoText); }

    // "(x, y, z)" with a fixed number of decimals, point as separator.
    static std::string FormatVector(const Vec3& v, int decimals);

protected:
    void Start() override;

private:
    void PrintData(InputManager::TouchData data);
};

}  // namespace game
