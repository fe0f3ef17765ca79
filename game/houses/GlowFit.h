#pragma once
// Fits a house's glow shell round the house's current look. The models of
// the four levels differ a lot in size (a level-3 house is three times the
// height of a level-0 one), and a shell sized for one either hides inside the
// bigger ones or swallows the small one. The shell grows and shrinks with the
// house's level, following the model's own growth.
#include <vector>

#include "game/common.h"

namespace game {

class HouseController;

class GlowFit : public Sleeper {
public:
    Ref<HouseController> house;      // among the parents, found on creation
    std::vector<Vec3> levelScales;   // the shell's local scale per house level
    std::vector<Vec3> levelOffsets;  // and its local position
    float fitRate = 6;               // per second; the models grow in about one

    template <class V> void Fields(V& v) {
        v("house", house, Shown);
        v("levelScales", levelScales);
        v("levelOffsets", levelOffsets);
        v("fitRate", fitRate);
    }

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnValidate() override;

private:
    bool Target(Vec3& scale, Vec3& offset) const;
};

}  // namespace game
