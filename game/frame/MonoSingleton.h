#pragma once
// Base of the components that exist once per scene and are reached from
// anywhere through `instance`. The first copy to be created wins; a later
// copy removes its whole object at the end of the frame.
//
// That removal is for a copy that arrives with a later scene while the kept
// one lives on. Two copies in one file would take down everything sharing
// the second's object (a "Managers" object losing its ConnectionManager
// while the cables still answer touches), so such a file is refused.
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/io/scene.h"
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
        (void)kOnePerFile;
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

private:
    static bool RefuseSecondCopies() {
        io::AddValidator<T>([](T& c, io::ValidationContext& ctx) {
            T* first = ctx.FirstOfType<T>();
            if (!first || first == &c) return;
            const TypeInfo* ti = Registry::Get().Of(&c);
            const std::string name = ti ? ti->name : "singleton";
            ctx.Error("a second " + name + " (the first is " + ctx.PathOf(first) + "): a scene holds one " +
                      name + ", and the game would remove this copy's whole object");
        });
        return true;
    }
    static inline const bool kOnePerFile = RefuseSecondCopies();
};

}  // namespace game
