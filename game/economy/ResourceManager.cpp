/*
 * Collects the currency controllers beneath this object once, on waking, and answers lookups by
 * type from that list.
 */
#include "game/economy/ResourceManager.h"

namespace game {

ENG_COMPONENT(ResourceManager)

void ResourceManager::Awake() {
    MonoSingleton<ResourceManager>::Awake();
    // Currencies on hidden parts of the display still count.
    std::vector<ResourceController*> found;
    GetComponentsInChildren(found, true);
    resourceControllers.assign(found.begin(), found.end());
}

ResourceController* ResourceManager::GetResource(ResourceType resourceType) const {
    // An entry whose controller is gone is skipped rather than dereferenced.
    for (const Ref<ResourceController>& rc : resourceControllers)
        if (ResourceController* c = rc.get(); c && c->resourceType == resourceType) return c;
    return nullptr;
}

}  // namespace game
