/*
 * Logs a pulse if an engine is current, then hands it to any backend.
 */
#include "engine/platform/haptics.h"

#include "engine/platform/eventlog.h"

namespace eng {

void Haptics::Play(Pulse p) {
    if (Engine* e = Engine::CurrentOrNull()) e->Get<EventLog>().Record("haptic", p == Pulse::Light ? "light" : "heavy");
    if (backend) backend(p);
}

}  // namespace eng
