#pragma once
// Finds the display's currencies by type.
#include <vector>

#include "game/common.h"
#include "game/economy/ResourceController.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class ResourceManager : public MonoSingleton<ResourceManager> {
public:
    // Debug
    std::vector<Ref<ResourceController>> resourceControllers;

    template <class V> void Fields(V& v) { v("resourceControllers", resourceControllers, Shown); }

    // The first controller of the type, or null.
    ResourceController* GetResource(ResourceType resourceType) const;

protected:
    void Awake() override;
};

}  // namespace game
