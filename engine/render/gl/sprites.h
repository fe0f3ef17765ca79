#pragma once
// The UI's pictures, drawn in code: no image files to ship or load.
//
//   "coin"    a gold coin with a rim and a bolt stamp
//   "power"   a yellow lightning bolt
//   "hand"    a pointing hand (the tutorial's finger), tip at the top
//   "button"  a rounded button with a soft lower edge (nine-sliced)
//   "panel"   a rounded panel with a thin border (nine-sliced)
//   "circle"  a filled disc,  "ring" a circle outline
//   "sound_on" / "sound_off"  a speaker with waves / with a cross (the sound switch)
//   "white"   one white texel (also what "" and unknown names draw)
//
// A name the game registered as texture data (engine/render/texture.h, the
// "palette" its meshes point into) is drawn from that instead.
#include <string>
#include <vector>

#include "engine/render/texture.h"

namespace eng::gl {

// The picture under `name`; false for a name that is not one of ours.
bool MakeSprite(const std::string& name, TextureData& out);
const std::vector<std::string>& SpriteNames();

}  // namespace eng::gl
