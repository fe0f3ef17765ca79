#pragma once
// A house's money icons: one that flies off and fades, and a "$" label with a
// rising icon.
#include "engine/ui/ui.h"
#include "game/common.h"

namespace game {

class HomeUIController : public Component {
public:
    Ref<Transform> parentObj;
    Ref<Text> moneyText;
    Ref<RectTransform> moneyPos;
    int32_t Ttest = 0;
    Ref<Image> MoneySelf;

    template <class V> void Fields(V& v) {
        v("parentObj", parentObj);
        v("moneyText", moneyText);
        v("moneyPos", moneyPos);
        v("Ttest", Ttest);
        v("MoneySelf", MoneySelf);
    }

    void AnimateMoney();
    void AnimateMoneyNormal(int32_t moneyAmount);

    void Start() override;

private:
    GameObject* CloneIcon();
    void OnLevelChange();
};

}  // namespace game
