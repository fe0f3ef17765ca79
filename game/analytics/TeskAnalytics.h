#pragma once
// Lives for the whole run: reports that play has started and, where privacy
// law asks for it, opens the SDK's privacy settings. Once per run.
#include "game/common.h"

namespace game {

class TeskAnalytics : public Component {
public:
    static inline Ref<TeskAnalytics> instance;

    template <class V>
    void Fields(V&) {}

protected:
    void Awake() override;
    void Start() override;
};

}  // namespace game
