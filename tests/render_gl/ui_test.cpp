// The UI drawn over the scene: sprites, labels, stacking and the fader.
#include <thread>

#include "engine/render/gl/font.h"
#include "engine/render/gl/offscreen.h"
#include "engine/render/texture.h"
#include "game/art/meshes.h"
#include "tests/render_gl/gl_scene.h"

namespace rgl {
namespace {

// Builds canvases with images and labels in a 1080 x 1920 space measured from the bottom-left,
// renders them and samples the picture, whose y runs from the top; the tests therefore convert
// positions with 1 - y / 1920. The fixture supplies a black sky and a root canvas that rects hang
// from unless given another parent. Stacking, named pictures and sprites painted ahead of time are
// checked through pixels. The font tests at the end use no scene and look directly at glyph quads
// and decoded code points.
class UiPicture : public GlScene {
protected:
    void SetUp() override {
        GlScene::SetUp();
        BlackSky();
        root = e.CreateObject("Canvas");
        root->AddComponent<Canvas>();
    }
    // A rect in canvas units (1080 x 1920 reference) from the bottom-left.
    GameObject* Rect(const char* name, Vec2 pos, Vec2 size, GameObject* parent = nullptr) {
        return UiRect(e, parent ? parent : root, name, pos, size);
    }
    GameObject* root = nullptr;
};

TEST_F(UiPicture, LabelsDrawTheirTextInTheirColour) {
    GameObject* label = Rect("Money", {90, 1500}, {900, 300});
    auto* t = label->AddComponent<Text>();
    t->text = "1,250 $";
    t->fontSize = 160;
    t->color = {1, 1, 0, 1};
    t->alignment = TextAlignment::MiddleCenter;
    Picture p = Shoot();
    // The label's rect, as fractions of the picture from the top.
    const int inside = p.Count(90 / 1080.f, 1 - 1800 / 1920.f, 990 / 1080.f, 1 - 1500 / 1920.f, {1, 1, 0}, 0.2f);
    EXPECT_GT(inside, 300);
    // The label covers y 1500 to 1800, which is 0.0625 to about 0.22 from the top. Counting from
    // 0.3 down leaves a margin below it, so any yellow there is text outside its rect.
    EXPECT_EQ(p.Count(0, 0.3f, 1, 1, {1, 1, 0}, 0.2f), 0) << "nothing outside the label";

    // Changing the text changes the picture; an empty label draws nothing.
    t->text = "7";
    const int seven = Shoot().Count(0, 0, 1, 1, {1, 1, 0}, 0.2f);
    EXPECT_GT(seven, 20);
    // One glyph has to cover fewer pixels than the seven visible ones before it; an equal count
    // would suggest the old text was still being drawn.
    EXPECT_LT(seven, inside);
    t->text = "";
    EXPECT_EQ(Shoot().Count(0, 0, 1, 1, {1, 1, 0}, 0.2f), 0);
}

TEST_F(UiPicture, SpritesFillTheirRectsAndLaterOnesCoverEarlierOnes) {
    auto* back = Rect("Panel", {0, 0}, {1080, 960})->AddComponent<Image>();
    back->color = {0, 0, 1, 1};
    // The coin overlaps the panel on the same canvas and is made after it, so creation order alone
    // has to put it in front.
    auto* front = Rect("Coin", {340, 280}, {400, 400})->AddComponent<Image>();
    front->sprite = "coin";
    Picture p = Shoot();
    EXPECT_GT(p.Mean(0, 0.9f, 0.1f, 1).b, 0.9f) << "plain image: its colour over its rect";
    // The coin's centre is (540, 480) in canvas units, which is 0.5 across and 1 - 480 / 1920 =
    // 0.75 down; the box sits closely around that point.
    const Vec4 coin = p.Mean(0.45f, 0.72f, 0.55f, 0.78f);
    EXPECT_GT(coin.r, 0.7f);
    EXPECT_GT(coin.g, 0.4f);
    EXPECT_LT(coin.b, 0.5f) << "gold over the blue panel";
    EXPECT_GT(p.Mean(0, 0, 1, 0.4f).b, 0.9f - 1) << "above the panel: sky";
    // The panel's upper edge is at 960, halfway up, so the top 0.4 of the frame must still be
    // black sky.
    EXPECT_LT(p.Mean(0, 0, 1, 0.4f).b, 0.05f);

    // The nine-sliced button keeps round corners: its corner texel is clear.
    auto* button = Rect("Button", {0, 1000}, {1080, 400})->AddComponent<Image>();
    button->sprite = "button";
    button->color = {1, 0, 0, 1};
    Picture b = Shoot();
    // The button's upper edge is at 1000 + 400 = 1400, so this is about 0.27, or row 130 of 480.
    // The corner check reads one pixel in from the left and one row below that edge.
    const float top = 1 - 1400 / 1920.f;
    EXPECT_LT(b.At(1, static_cast<int>(top * 480) + 1).r, 0.3f) << "corner";
    EXPECT_GT(b.Mean(0.4f, top + 0.05f, 0.6f, top + 0.15f).r, 0.8f) << "middle";
}

TEST_F(UiPicture, FaderOnTheTopCanvasCoversSceneAndUi) {
    Define("toon", ShaderNames::Toon);
    AddMesh("Cube", "GizmoMesh/Cube", "toon", {0, 3, -2}, Vec3(2.5f));
    Rect("Label", {0, 0}, {1080, 1920})->AddComponent<Text>()->text = "Level 3";
    GameObject* fadeCanvas = e.CreateObject("Fader");
    // The image sits on the canvas object itself and so covers the whole screen, as the averages
    // over the full frame below rely on.
    fadeCanvas->AddComponent<Canvas>()->sortingOrder = 100;
    auto* fader = fadeCanvas->AddComponent<Image>();
    fader->color = {0, 0, 0, 1};
    // Made before the fader canvas, sorted under it.
    GameObject* late = e.CreateObject("Popup");
    // This canvas is created after the fader's, so creation order would put it on top; only 5
    // against 100 in sortingOrder keeps it beneath.
    late->AddComponent<Canvas>()->sortingOrder = 5;
    late->AddComponent<Image>()->color = {1, 0, 0, 1};

    // The conversion to Vec3 drops alpha, so only the colour has to be near black.
    EXPECT_LT(glm::length(Vec3(Shoot().Mean(0, 0, 1, 1))), 0.01f);
    fader->color.a = 0.5f;
    const Vec4 half = Shoot().Mean(0, 0, 1, 1);
    // Black at alpha 0.5 over full red gives 0.5 * 0 + 0.5 * 1 = 0.5.
    EXPECT_NEAR(half.r, 0.5f, 0.06f) << "half the popup's red through a half-faded screen";
    fader->color.a = 0;
    // With the fader clear, the popup fills the frame and hides the cube and the label, both of
    // which sort below it.
    EXPECT_GT(Shoot().Mean(0, 0, 1, 1).r, 0.95f);
}

// Pictures the game registers by name reach the screen texel for texel:
// the palette its meshes point into, and a name that shadows a built-in
// sprite ("ring", which no stage shows) draws the registered picture instead.
TEST_F(UiPicture, RegisteredTexturesDrawByNameAheadOfTheBuiltInSprites) {
    // Has to come before the first picture, since the "palette" name used by the image is
    // registered here.
    meshes::RegisterGameMeshes();
    auto* strip = Rect("Palette", {0, 0}, {1080, 1920})->AddComponent<Image>();
    strip->sprite = "palette";
    Picture p = Shoot();
    // The enum's Count value serves as the number of entries, each taking an equal column of the
    // full-width image.
    const int n = static_cast<int>(meshes::Palette::Count);
    for (int i = 0; i < n; ++i) {
        // Samples from 0.3 to 0.7 of each column, keeping away from the borders where neighbouring
        // entries could blend. The 1.5 / 255 tolerance below allows one step of 8-bit rounding.
        const float x0 = (static_cast<float>(i) + 0.3f) / static_cast<float>(n);
        const float x1 = (static_cast<float>(i) + 0.7f) / static_cast<float>(n);
        const Vec4 got = p.Mean(x0, 0.4f, x1, 0.6f);
        const Color want = meshes::PaletteColor(static_cast<meshes::Palette>(i));
        EXPECT_NEAR(got.r, want.r, 1.5f / 255) << "palette entry " << i;
        EXPECT_NEAR(got.g, want.g, 1.5f / 255) << "palette entry " << i;
        EXPECT_NEAR(got.b, want.b, 1.5f / 255) << "palette entry " << i;
    }

    Textures::Register("ring", [] {
        TextureData green;
        green.width = green.height = 1;
        green.rgba = {0, 255, 0, 255};
        return green;
    });
    // The image still covers the whole screen, so the single green texel is stretched over the
    // middle, where the built-in ring would show the black sky.
    strip->sprite = "ring";
    const Vec4 ring = Shoot().Mean(0.45f, 0.45f, 0.55f, 0.55f);
    EXPECT_GT(ring.g, 0.95f) << "the registered picture fills the middle the ring leaves open";
    EXPECT_LT(ring.r + ring.b, 0.05f);
}

// The window's renderer paints its glyphs and sprites on another thread
// while the window opens: the first frame must be the very picture of one
// that painted them as they first showed, including text beyond ASCII
// (placed after the painted glyphs) and a registered picture that shadows
// a built-in sprite painted ahead.
TEST_F(UiPicture, GlyphsAndSpritesPaintedAheadDrawTheSamePicture) {
    auto* t = Rect("Label", {40, 1300}, {1000, 500})->AddComponent<Text>();
    t->text = "Level 3: 1,250 $ {~} \xc3\xa9t\xc3\xa9";
    t->fontSize = 120;
    Rect("Coin", {60, 700}, {400, 400})->AddComponent<Image>()->sprite = "coin";
    Rect("Button", {520, 700}, {500, 300})->AddComponent<Image>()->sprite = "button";
    Rect("Ring", {300, 100}, {500, 500})->AddComponent<Image>()->sprite = "ring";
    // Registered before either picture is drawn, so both runs see the same name and differ only in
    // when the painting happens.
    Textures::Register("ring", [] {
        TextureData green;
        green.width = green.height = 1;
        green.rgba = {0, 255, 0, 255};
        return green;
    });
    const int w = 270, h = 480;
    // Uses a new target and a new renderer for each call, so the second picture cannot profit from
    // glyphs or sprites prepared by the first. The target is declared first and therefore outlives
    // the renderer.
    auto draw = [&](bool paintedAhead) {
        std::string err;
        gl::OffscreenTarget target;
        EXPECT_TRUE(target.Create(w, h, err)) << err;
        gl::GlRenderer r;
        // Joining at once means the painting has finished before Init runs, and the two threads
        // never use the renderer at the same time.
        if (paintedAhead) std::thread([&r] { r.PrepareOnCpu(); }).join();
        EXPECT_TRUE(r.Init(err)) << err;
        r.SetTarget(target.framebuffer(), w, h);
        r.Draw(e);
        std::vector<uint8_t> rgba;
        target.Read(rgba);
        return rgba;
    };
    const std::vector<uint8_t> asTheyShow = draw(false), ahead = draw(true);
    ASSERT_EQ(ahead.size(), asTheyShow.size());
    // Compares byte for byte with no tolerance: a glyph or sprite that is placed or sampled even
    // slightly differently fails.
    EXPECT_TRUE(ahead == asTheyShow) << "painting ahead changed the picture";
    Picture p{w, h, ahead};
    // Equal pictures could both be wrong, so the ring's middle is checked too: its centre at
    // height 350 is 1 - 350 / 1920, about 0.82 from the top.
    EXPECT_GT(p.Mean(0.45f, 0.80f, 0.55f, 0.84f).g, 0.95f) << "the registered picture, not the painted ring";
}

TEST(FontLayout, WrapsAlignsAndBreaksLines) {
    gl::Font f;
    std::string err;
    ASSERT_TRUE(f.Load(gl::Font::DefaultPath(), err)) << err;
    // The two pairs are the min and max corners, so the rect is 300 on each side. Its y runs
    // upward, and later lines of text have smaller y.
    const ScreenRect rect{{100, 100}, {400, 400}};
    auto layout = [&](const std::string& s, TextAlignment a) {
        std::vector<gl::GlyphQuad> q;
        f.Layout(s, 40, rect, a, q);
        return q;
    };
    // Glyph quads carry the distance field's padding around the ink.
    const float pad = gl::Font::kPadding * 40 / gl::Font::kBakePx + 1;
    auto bounds = [](const std::vector<gl::GlyphQuad>& q) {
        // Starts inside out, so the first quad sets both corners. An empty list would keep these
        // huge values.
        ScreenRect b{{1e9f, 1e9f}, {-1e9f, -1e9f}};
        for (auto& g : q) {
            b.min = glm::min(b.min, g.min);
            b.max = glm::max(b.max, g.max);
        }
        return b;
    };
    const auto one = layout("power", TextAlignment::UpperLeft);
    const auto wrapped = layout("power power power power", TextAlignment::UpperLeft);
    EXPECT_EQ(one.size(), 5u);
    EXPECT_EQ(wrapped.size(), 20u) << "spaces draw nothing";
    EXPECT_LE(bounds(wrapped).max.x, rect.max.x + pad) << "words wrap inside the rect";
    // At font size 40 a drop of more than 30 means at least one further line, not just a letter
    // reaching lower.
    EXPECT_LT(bounds(wrapped).min.y, bounds(one).min.y - 30) << "onto more lines";

    struct Case {
        TextAlignment a;
        float wantX;  // where the text's middle should be: left, centre, right
        float wantY;
    };
    for (const Case& c : {Case{TextAlignment::UpperLeft, 0, 1}, Case{TextAlignment::MiddleCenter, 0.5f, 0.5f},
                          Case{TextAlignment::LowerRight, 1, 0}}) {
        const ScreenRect b = bounds(layout("Hi", c.a));
        const Vec2 mid = b.center();
        // Expresses the text's middle as a fraction of the rect, where 0 is left or bottom and 1
        // is right or top. The tolerance of 0.15 is 45 pixels, since aligned text has its middle
        // half a word inside the edge.
        const float fx = (mid.x - rect.min.x) / rect.size().x, fy = (mid.y - rect.min.y) / rect.size().y;
        EXPECT_NEAR(fx, c.wantX, 0.15f) << static_cast<int>(c.a);
        EXPECT_NEAR(fy, c.wantY, 0.15f) << static_cast<int>(c.a);
        EXPECT_GE(b.min.x, rect.min.x - pad);
        EXPECT_LE(b.max.x, rect.max.x + pad);
    }
    // Both strings have the same letters and the one with a space fits on a single line, so the
    // drop can only come from the newline.
    EXPECT_LT(bounds(layout("a\nb", TextAlignment::UpperLeft)).min.y,
              bounds(layout("a b", TextAlignment::UpperLeft)).min.y - 30) << "a newline always breaks";
}

TEST(FontLayout, Utf8DecodesAndBrokenBytesShowOnce) {
    using V = std::vector<uint32_t>;
    // Covers sequences of one, two and three bytes. For the last, E2 82 AC carries the bits 2, 02
    // and 2C, which join as 0x2000 + 0x80 + 0x2C = 0x20AC.
    EXPECT_EQ(gl::Font::DecodeUtf8("A\xC3\xA9\xE2\x82\xAC"), (V{'A', 0xE9, 0x20AC}));
    // Each of the two leftover bytes yields its own replacement character, U+FFFD.
    EXPECT_EQ(gl::Font::DecodeUtf8("\xE2\x82"), (V{0xFFFD, 0xFFFD})) << "cut-off sequence";
    // FF cannot occur in UTF-8, and decoding must resume at the very next byte so that the x
    // survives.
    EXPECT_EQ(gl::Font::DecodeUtf8("\xFFx"), (V{0xFFFD, 'x'}));
    gl::Font f;
    std::string err;
    EXPECT_FALSE(f.Load("/no/such/font.ttf", err));
    EXPECT_NE(err.find("/no/such/font.ttf"), std::string::npos);
    std::vector<gl::GlyphQuad> q;
    // Lays out text with a font whose Load has just failed; the result must be an empty list.
    f.Layout("text", 20, {{0, 0}, {100, 100}}, TextAlignment::UpperLeft, q);
    EXPECT_TRUE(q.empty()) << "no font, no glyphs, no crash";
}

}  // namespace
}  // namespace rgl
