#pragma once
#include <string>

#include "game/common.h"

namespace game {

// Deletes one designer-named key of the settings store whenever the stage is
// about to change, so that value starts afresh on the next stage.
class SaveNameChanger : public Component {
public:
    std::string currentSaveName;

    template <class V> void Fields(V& v) { v("currentSaveName", currentSaveName); }

    void Start() override;
    void OnDestroy() override;

private:
    void OnAboutChange();
};

}  // namespace game
