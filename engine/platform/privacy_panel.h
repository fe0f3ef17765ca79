#pragma once
// The publisher SDK's privacy settings screen, as our substitute shows it: a
// panel that opens when the SDK is asked to show it and closes with its button.
#include "engine/core/engine.h"
#include "engine/core/reflect.h"

namespace eng {

class PrivacyPanel : public Component {
public:
    Ref<GameObject> panel;  // shown while the screen is open

    template <class V>
    void Fields(V& v) {
        v("panel", panel);
    }

    void Awake() override;
    void OnDestroy() override;
    // The close button's operation.
    void Close();

private:
    void Open();
    Event<>::Token token_ = 0;
};

}  // namespace eng
