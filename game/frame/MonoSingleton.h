#pragma once
// Base of the components that exist once per scene and are reached from
// anywhere through `instance`. The first copy to be created wins; a later
// copy removes its whole object at the end of the frame.
#include <string>

#include "game/common.h"
#include "game/frame/Logger.h"

namespace game {

template <class T>
class MonoSingleton : public Component {
public:
    // Weak: reads as none once the registered component's object is gone.
    static inline Ref<T> instance;

protected:
    MonoSingleton() = default;

    // Overrides call this first. It does not stop them for a rejected copy;
    // those that must not run then ask IsStray().
    void Awake() override {
        T* self = static_cast<T*>(this);
        if (T* kept = instance.get(); kept && kept != self) {
            Logger::Log("Duplicate singleton found for " + kept->gameObject()->name +
                            ". Destroying this: " + gameObject()->name,
                        Logger::LogLevel::Warning, gameObject());
            engine().Destroy(gameObject());
            return;
        }
        instance = self;
    }

    bool IsStray() const { return instance.get() != static_cast<const T*>(this); }
};

}  // namespace game
