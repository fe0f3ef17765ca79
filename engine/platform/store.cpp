/*
 * Looks up the current engine's settings store, installing a MemoryStore on first use if absent.
 */
#include "engine/platform/store.h"

namespace eng {

SettingsStore& Prefs::Store() {
    Engine& e = Engine::Current();
    if (SettingsStore* s = e.TryGet<SettingsStore>()) return *s;
    e.Set<SettingsStore>(std::make_unique<MemoryStore>());
    return *e.TryGet<SettingsStore>();
}

}  // namespace eng
