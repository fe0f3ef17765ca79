/*
 * Turns an object path into screen pixels, by layout for UI objects and through the main camera
 * for the rest.
 */
#include "app/screen_point.h"

#include "engine/render/camera.h"
#include "engine/ui/ui.h"

namespace app {

bool ScreenPointOf(eng::Engine& e, const std::string& path, eng::Vec2& px) {
    eng::GameObject* go = e.Find(path);
    if (!go) return false;
    // Checked before the camera lookup, so UI objects resolve even without a camera.
    if (go->GetComponent<eng::RectTransform>() || go->GetComponentInParent<eng::Canvas>()) {
        px = eng::ScreenCenterOf(go);
        return true;
    }
    eng::Camera* cam = eng::Camera::main();
    if (!cam) return false;
    const eng::Vec3 p = cam->WorldToScreenPoint(go->transform()->position());
    if (!(p.z > 0)) return false;  // behind the camera (or not a number)
    px = {p.x, p.y};
    return true;
}

}  // namespace app
