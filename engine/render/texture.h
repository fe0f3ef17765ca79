#pragma once
// Texture pictures the game makes in code, registered by name ("palette")
// the way meshes are, so a material's texture name reaches the GPU backend
// without the backend knowing who painted it. A registered picture never
// changes or moves once made: callers may keep the pointer for the life of
// the process. Names nobody registered are the backend's own sprites.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace eng {

struct TextureData {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first, straight (not premultiplied) alpha
    // Nine-slice border in texels (left/right and bottom/top alike); 0 stretches.
    int border = 0;
    // Sampled texel by texel without mipmaps: colour tables, pixel art.
    bool filterNearest = false;
};

class Textures {
public:
    // A picture made on its first load. False when the name is taken.
    static bool Register(const std::string& name, std::function<TextureData()> generator);
    // The picture under `name`, or none.
    static const TextureData* Load(const std::string& name);
    static bool Has(const std::string& name);
};

}  // namespace eng
