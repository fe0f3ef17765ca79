// Named texture pictures: made once on first load, the first registration
// of a name kept.
#include <gtest/gtest.h>

#include "engine/render/texture.h"

using namespace eng;

namespace {

// One pixel is enough: a 1 by 1 picture needs just four RGBA bytes, and the red byte alone tells
// the two pictures below apart.
TextureData Solid(uint8_t r, uint8_t g, uint8_t b) {
    TextureData t;
    t.width = t.height = 1;
    t.rgba = {r, g, b, 255};
    return t;
}

TEST(Textures, MadeOnceOnFirstLoadAndTheFirstNameKept) {
    int made = 0;
    ASSERT_TRUE(Textures::Register("test/red", [&] {
        ++made;
        return Solid(255, 0, 0);
    }));
    EXPECT_TRUE(Textures::Has("test/red"));
    EXPECT_EQ(made, 0) << "nothing is painted before someone asks";
    // Kept so the next load can be compared by address, which a repainted picture with equal
    // pixels would not pass.
    const TextureData* first = Textures::Load("test/red");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rgba[0], 255);
    EXPECT_EQ(Textures::Load("test/red"), first) << "the same picture, where it was";
    EXPECT_EQ(made, 1);

    // The rival maker paints blue: had it replaced the first, the red byte below would read 0, not
    // 255.
    EXPECT_FALSE(Textures::Register("test/red", [] { return Solid(0, 0, 255); })) << "the name is taken";
    EXPECT_EQ(Textures::Load("test/red")->rgba[0], 255);

    EXPECT_FALSE(Textures::Register("test/none", nullptr));
    EXPECT_FALSE(Textures::Has("test/none"));
    EXPECT_EQ(Textures::Load("test/unknown"), nullptr);
}

}  // namespace
