/*
 * Writes RGBA8 pixels to a PNG file with stb_image_write, whose implementation is compiled here
 * with static linkage.
 */
#include "engine/render/gl/png.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow=local"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace eng::gl {

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    // A 2 x 2 picture needs 16 bytes; a shorter buffer would be read past its end.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return false;
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

}  // namespace eng::gl
