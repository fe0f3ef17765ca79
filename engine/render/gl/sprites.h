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
//   "palette" the 8 x 1 colour strip the game's meshes point into
#include <cstdint>
#include <string>
#include <vector>

namespace eng::gl {

struct SpriteImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first, straight (not premultiplied) alpha
    // Nine-slice border in texels (left/right and bottom/top alike); 0 stretches.
    int border = 0;
    bool filterNearest = false;
};

// The picture under `name`; false for a name that is not one of ours.
bool MakeSprite(const std::string& name, SpriteImage& out);
const std::vector<std::string>& SpriteNames();

}  // namespace eng::gl
