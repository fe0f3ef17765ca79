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

// The scene check's message for `second`, a copy of the singleton `first`:
// one function for every singleton type, not a copy of it per type.
void ReportSecondCopy(io::ValidationContext& ctx, Component& second, const Component& first);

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
    // A plain function for the check: every singleton's validator is then
    // the same std::function type, one set of call wrappers in the download.
    static void CheckOneCopy(Component* c, io::ValidationContext& ctx) {
        T* first = ctx.FirstOfType<T>();
        if (first && first != c) ReportSecondCopy(ctx, *c, *first);
    }
    static bool RefuseSecondCopies() {
        io::AddValidator(std::type_index(typeid(T)), &CheckOneCopy);
        return true;
    }
    static inline const bool kOnePerFile = RefuseSecondCopies();
};

}  // namespace game
