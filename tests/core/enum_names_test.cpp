// Enum names declared once with ENG_ENUM: the loader, the dump, the
// inspector and stored keys all spell values through them, so a name list
// that drifts from its enum (a lost name, a shifted value, stray spaces from
// a macro argument broken over lines) shows up everywhere at once.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/reflect.h"
#include "engine/tween/ease.h"

using namespace eng;

namespace enumtest {
enum class Tint : int32_t { Red, Green, Blue };
struct Lamp {
    enum class Mode : int32_t { Off, Steady, Blink };
};
}  // namespace enumtest
enum Plain : int32_t { PlainOne, PlainTwo };

ENG_ENUM(enumtest::Tint, Red, Green, Blue)
ENG_ENUM(enumtest::Lamp::Mode, Off,
         Steady,
         Blink)
ENG_ENUM(Plain, PlainOne, PlainTwo)

namespace {

using enumtest::Tint;

TEST(EnumNames, EveryValueRoundTripsThroughItsName) {
    // Ease's list is long and broken over lines; a uint8_t enum too.
    const EnumInfo& ease = EnumInfoOf<Ease>();
    ASSERT_EQ(ease.values.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const Ease e = static_cast<Ease>(i);
        const char* name = EnumNameOf(e);
        ASSERT_NE(name, nullptr) << i;
        Ease back = Ease::Linear;
        EXPECT_TRUE(EnumFromName(name, back)) << name;
        EXPECT_EQ(back, e) << name;
    }
    EXPECT_STREQ(EnumNameOf(Ease::OutCubic), "OutCubic");
    EXPECT_STREQ(EnumNameOf(Ease::InOutBounce), "InOutBounce");
    EXPECT_STREQ(EnumNameOf(enumtest::Lamp::Mode::Steady), "Steady");
    EXPECT_STREQ(EnumNameOf(enumtest::Lamp::Mode::Blink), "Blink");
}

TEST(EnumNames, UnnamedValuesAndUnknownNames) {
    const Tint stray = static_cast<Tint>(7);
    EXPECT_EQ(EnumNameOf(stray), nullptr);
    EXPECT_EQ(EnumLabel(stray), "7");  // shown as its number, never as another value's name
    EXPECT_EQ(EnumLabel(static_cast<Tint>(-1)), "-1");
    EXPECT_EQ(EnumLabel(Tint::Blue), "Blue");

    struct Case {
        const char* text;
        bool found;
        Tint value;
    };
    const Case cases[] = {
        {"Green", true, Tint::Green}, {"green", false, Tint::Red}, {" Green", false, Tint::Red},
        {"", false, Tint::Red},       {"Steady", false, Tint::Red},
    };
    for (const Case& c : cases) {
        Tint out = Tint::Red;
        EXPECT_EQ(EnumFromName(c.text, out), c.found) << '"' << c.text << '"';
        EXPECT_EQ(out, c.value) << '"' << c.text << '"';  // untouched when not found
    }
}

TEST(EnumNames, DesignersSeeTheEnumsOwnName) {
    struct Case {
        const EnumInfo& info;
        const char* declared;
        const char* shortName;
        const char* names;
    };
    const Case cases[] = {
        {EnumInfoOf<Tint>(), "enumtest::Tint", "Tint", "Red,Green,Blue"},
        {EnumInfoOf<enumtest::Lamp::Mode>(), "enumtest::Lamp::Mode", "Mode", "Off,Steady,Blink"},
        {EnumInfoOf<Plain>(), "Plain", "Plain", "PlainOne,PlainTwo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.info.typeName, c.declared);
        EXPECT_EQ(c.info.ShortName(), c.shortName);
        std::string joined;
        for (const std::string& n : c.info.Names()) joined += (joined.empty() ? "" : ",") + n;
        EXPECT_EQ(joined, c.names);
    }
}

}  // namespace
