#pragma once
#include "game/common.h"
#include "game/economy/ResourceController.h"

namespace game {

// A looping show of the gold currency: earn five from here, spend five on
// the target, and again.
class ResourceExampleController : public Component {
public:
    Ref<Transform> spendTarget;
    Ref<ResourceController> goldResource;

    template <class V> void Fields(V& v) {
        v("spendTarget", spendTarget);
        v("goldResource", goldResource, Shown);
    }

    void OnSpendComplete(Transform* target);

protected:
    void Start() override;

private:
    Routine DemoRoutine();
};

}  // namespace game
