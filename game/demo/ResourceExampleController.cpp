/*
 * Runs an endless two-second cycle on the gold currency: a gain, a one-second wait, a spend of the
 * same amount and another wait. Start fetches the currency once, and the coroutine does the rest.
 */
#include "game/demo/ResourceExampleController.h"

#include "game/economy/ResourceManager.h"

namespace game {

ENG_COMPONENT(ResourceExampleController)

void ResourceExampleController::Start() {
    if (ResourceManager* rm = ResourceManager::instance.get()) goldResource = rm->GetResource(ResourceType::Gold);
    StartRoutine(DemoRoutine());
}

Routine ResourceExampleController::DemoRoutine() {
    co_await NextFrame();
    Ref<ResourceExampleController> self(this);
    for (;;) {
        // Fetched again after each wait, because the currency may have gone while the routine was
        // suspended; a null just skips that step.
        if (ResourceController* gold = goldResource.get()) gold->AddResource(5, transform()->position());
        co_await Wait(1);
        if (ResourceController* gold = goldResource.get())
            gold->SpendResource(5, spendTarget.get(), [self](Transform* target) {
                // The flight runs on the currency; this demo may be gone by then.
                if (ResourceExampleController* me = self.get()) me->OnSpendComplete(target);
            });
        co_await Wait(1);
    }
}

void ResourceExampleController::OnSpendComplete(Transform* target) {
    engine().Log("spend completed: " + (target ? target->gameObject()->name : std::string("none")));
}

}  // namespace game
