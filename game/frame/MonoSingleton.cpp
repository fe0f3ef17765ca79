/*
 * Words the scene check's error from the second copy's registered type name, or plain "singleton"
 * without one, and the first copy's path.
 */
#include "game/frame/MonoSingleton.h"

namespace game {

void ReportSecondCopy(io::ValidationContext& ctx, Component& second, const Component& first) {
    const TypeInfo* ti = Registry::Get().Of(&second);
    const std::string name = ti ? ti->name : "singleton";
    ctx.Error("a second " + name + " (the first is " + ctx.PathOf(&first) + "): a scene holds one " + name +
              ", and the game would remove this copy's whole object");
}

}  // namespace game
