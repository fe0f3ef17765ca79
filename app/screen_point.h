#pragma once
#include <string>

#include "engine/core/engine.h"

namespace app {

// Where the object at `path` shows on screen, in pixels (origin bottom-left):
// a UI object's centre, or its world position seen through the main camera.
// False when there is no such object, no camera, or it is behind the camera.
bool ScreenPointOf(eng::Engine& e, const std::string& path, eng::Vec2& px);

}  // namespace app
