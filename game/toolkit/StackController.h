#pragma once
// An ordered stack of transforms, each chasing the one below it (the bottom
// one chases a root) with a per-axis movement law, plus a scale bounce that
// runs down the stack on every push.
#include <vector>

#include "game/common.h"

namespace game {

// Whether a direction is read in world axes or in a transform's own axes.
enum class Space : int32_t {
    World = 0,
    Self = 1,
};

enum class MovementType : int32_t {
    Velocity = 0,
    MoveTowards = 1,
    Decay = 2,
};

}  // namespace game

ENG_ENUM(game::Space, World, Self)
ENG_ENUM(game::MovementType, Velocity, MoveTowards, Decay)

namespace game {

// Movement settings shared by every element of one stack.
struct ElementConfig {
    // Velocity
    float velocityGain = 0;
    float velocityDamping = 0;
    // MoveTowards
    float moveTowardsSpeed = 0;
    // Decay
    float decayLambda = 0;
    // Misc.
    float rotationCoeff = 0;
    MovementType xAxisMovement = MovementType::Velocity;
    MovementType yAxisMovement = MovementType::Velocity;
    MovementType zAxisMovement = MovementType::Velocity;
};

class StackElement {
public:
    Ref<Transform> element;
    Vec3 velocity{0, 0, 0};

    explicit StackElement(Transform* element);

    // One frame of chasing the target pose.
    void Tick(const Vec3& targetPos, const Quat& targetRot, const ElementConfig& config);

private:
    float VelocityMovement(float currentPos, float targetPos, float velocityGain, float velocityDamping,
                           float& axisVelocity);
    float MoveTowardsMovement(float currentPos, float targetPos, float speed);
    float DecayMovement(float currentPos, float targetPos, float decayLambda);
};

using StackEventDelegate = Event<Transform*>;

class StackController : public Component {
public:
    // Config
    Ref<Transform> stackRoot;
    Vec3 stackAxis{0, 0, 0};
    Space space = Space::World;
    float elementPadding = 0;
    int32_t elementLimit = 0;
    bool bouncing = false;
    // Stack Movement
    ElementConfig elementConfig;

private:
    // Debug
    std::vector<StackElement> stackElements;

public:
    StackEventDelegate ElementAddedEvent;
    StackEventDelegate ElementRemovedEvent;

    template <class V> void Fields(V& v) {
        v("stackRoot", stackRoot);
        v("stackAxis", stackAxis);
        v("space", space);
        v("elementPadding", elementPadding);
        v("elementLimit", elementLimit);
        v("bouncing", bouncing);
        v("elementConfig.velocityGain", elementConfig.velocityGain);
        v("elementConfig.velocityDamping", elementConfig.velocityDamping);
        v("elementConfig.moveTowardsSpeed", elementConfig.moveTowardsSpeed);
        v("elementConfig.decayLambda", elementConfig.decayLambda);
        v("elementConfig.rotationCoeff", elementConfig.rotationCoeff);
        v("elementConfig.xAxisMovement", elementConfig.xAxisMovement);
        v("elementConfig.yAxisMovement", elementConfig.yAxisMovement);
        v("elementConfig.zAxisMovement", elementConfig.zAxisMovement);
        // The element records are shown through a mirror kept in step by
        // the positioning pass; the records themselves are not field kinds.
        v("stackElements.element", debugElements, Shown);
        v("stackElements.velocity", debugVelocities, Shown);
        v("ElementAddedEvent", ElementAddedEvent);
        v("ElementRemovedEvent", ElementRemovedEvent);
    }

    bool Push(Transform* tr);
    Transform* Pop();
    bool Remove(Transform* tr);
    Transform* RemoveAt(int32_t index);
    Transform* GetElement(int32_t index) const;
    int32_t GetElementCount() const { return static_cast<int32_t>(stackElements.size()); }
    bool IsFull() const { return GetElementCount() == elementLimit; }
    bool IsEmpty() const { return stackElements.empty(); }

    // Velocity of the element at `index`, for inspection.
    Vec3 GetVelocity(int32_t index) const;

    void LateUpdate() override;
    void OnValidate() override;

private:
    Routine BounceRoutine();
    void SyncDebugView();

    std::vector<Ref<Transform>> debugElements;
    std::vector<Vec3> debugVelocities;
};

}  // namespace game
