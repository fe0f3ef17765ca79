// The screen audit's checks on small screens built in code: each check
// finds its fault, and stays quiet where the layout is sound.
#include "app/screen_audit.h"

#include <algorithm>

#include "engine/ui/overlay.h"
#include "tests/render_gl/gl_scene.h"

namespace rgl {
namespace {

// The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance. White on black is 1.05 /
// 0.05 = 21; the grey's luminance is about 0.184, giving 1.05 / 0.234, or 4.48; equal colours give
// 1.
TEST(ContrastRatio, MatchesWcagFigures) {
    struct Case {
        float a, b, ratio;
    } cases[] = {
        {1, 0, 21},                      // white on black
        {0.4667f, 1, 4.48f},             // #777 on white: just short of 4.5
        {0.5f, 0.5f, 1},                 // the same colour
    };
    for (const Case& c : cases)
        EXPECT_NEAR(app::ContrastRatio(app::RelativeLuminance(c.a, c.a, c.a), app::RelativeLuminance(c.b, c.b, c.b)),
                    c.ratio, 0.02f)
            << c.a << " on " << c.b;
}

// Each test builds a small screen under one HUD canvas on a black sky, then calls Audit, which
// draws it and returns the findings as text. Elements stay between calls, so a test can change one
// and audit again to see a finding go.
class AuditFixture : public GlScene {
protected:
    void SetUp() override {
        GlScene::SetUp();
        BlackSky();
        root = e.CreateObject("HUD");
        root->AddComponent<Canvas>();
    }
    GameObject* Rect(const char* name, Vec2 pos, Vec2 size, GameObject* parent = nullptr) {
        return UiRect(e, parent ? parent : root, name, pos, size);
    }
    Image* Panel(const char* name, Vec2 pos, Vec2 size, Color c, GameObject* parent = nullptr) {
        auto* img = Rect(name, pos, size, parent)->AddComponent<Image>();
        img->color = c;
        return img;
    }
    // Added to a bare rectangle, so the label has no backing of its own: what lies behind it comes
    // from its parent or from whatever else is drawn there.
    Text* Label(const char* name, const char* s, Vec2 pos, Vec2 size, Color c, GameObject* parent = nullptr) {
        auto* t = Rect(name, pos, size, parent)->AddComponent<Text>();
        t->text = s;
        t->fontSize = 60;
        t->color = c;
        t->alignment = TextAlignment::MiddleCenter;
        return t;
    }
    // The findings' "path: what" parts.
    std::vector<std::string> Audit() {
        std::vector<Text*> texts;
        e.ComponentsOfType(texts);
        std::vector<float> alphas;
        // Text is made transparent for the picture, so bg holds what lies behind each label rather
        // than the letters themselves. The old alphas are kept in the order of texts, which the
        // loop that restores them relies on.
        for (Text* t : texts) alphas.push_back(std::exchange(t->color.a, 0.0f));
        std::vector<uint8_t> bg;
        std::string err;
        EXPECT_TRUE(gl::RenderToPixels(e, 270, 480, bg, &err)) << err;
        // Restored before the audit, which is given the live scene along with the picture and
        // needs the labels' real colours. A failed render doesn't return early, so this still
        // runs.
        for (size_t i = 0; i < texts.size(); ++i) texts[i]->color.a = alphas[i];
        const app::ScreenShape shape{"9:16", 270, 480, 390.0f / 270.0f, true};
        std::vector<app::AuditFinding> found;
        app::AuditPicture(e, {"stage", shape.name, "now", shape}, bg, found);
        std::vector<std::string> out;
        for (auto& f : found) out.push_back(f.path + ": " + f.what);
        return out;
    }
    // Matches part of a finding, so a bare name such as "Apart" is found on either side of an
    // overlap message. That makes the checks for absence stricter.
    static bool Has(const std::vector<std::string>& all, const std::string& part) {
        return std::any_of(all.begin(), all.end(), [&](const std::string& s) { return s.find(part) != s.npos; });
    }
    GameObject* root = nullptr;
};

TEST_F(AuditFixture, PaleTextOnAPaleButtonIsFoundAndAnOutlineMendsIt) {
    // 0.95 grey on white has a contrast of only about 1.1. The label is a child of the button and
    // fills it, which also shows that a parent and its child are not reported as overlapping.
    Image* button = Panel("Next", {240, 400}, {600, 200}, {1, 1, 1, 1});
    Text* label = Label("Label", "NEXT", {0, 0}, {600, 200}, {0.95f, 0.95f, 0.95f, 1}, button->gameObject());
    auto found = Audit();
    EXPECT_TRUE(Has(found, "HUD/Next/Label: contrast")) << found.size();
    EXPECT_FALSE(Has(found, "overlaps")) << "a label on its own button is meant to be there";

    label->outlineWidth = 6;
    label->outlineColor = {0.1f, 0.1f, 0.1f, 1};
    EXPECT_FALSE(Has(Audit(), "contrast"));
    // The outline is taken off again, so this time the dark text has to pass by its own colour.
    label->outlineWidth = 0;
    label->color = {0.1f, 0.2f, 0.3f, 1};
    EXPECT_FALSE(Has(Audit(), "contrast"));
}

TEST_F(AuditFixture, TextTooLongForItsBoxIsFound) {
    // One word without a space to break at: 13 letters in 400 units leaves about 31 for each, at a
    // font size of 60.
    Label("Title", "POWERSTATIONS", {340, 1500}, {400, 100}, {1, 1, 1, 1});
    EXPECT_TRUE(Has(Audit(), "HUD/Title: text \"POWERSTATIONS\" runs out of its box"));
}

TEST_F(AuditFixture, OverlapsAreFoundUnlessOneIsMeantToLieOver) {
    Panel("Left", {100, 900}, {500, 300}, {0.2f, 0.2f, 0.6f, 1});
    // Offset from Left by 300 and 100 at the same 500 by 300 size, so the two share a 200 by 200
    // area.
    Image* right = Panel("Right", {400, 1000}, {500, 300}, {0.6f, 0.2f, 0.2f, 1});
    Panel("Apart", {100, 1500}, {300, 200}, {0.2f, 0.6f, 0.2f, 1});
    auto found = Audit();
    EXPECT_TRUE(Has(found, "HUD/Right: overlaps HUD/Left"));
    EXPECT_FALSE(Has(found, "Apart"));

    // Marking one of the pair is enough; Left stays as it was.
    right->gameObject()->AddComponent<UiOverlay>();
    EXPECT_FALSE(Has(Audit(), "overlaps"));
}

TEST_F(AuditFixture, SmallButtonsOnAPhoneAndThingsOverTheFaderAreFound) {
    Image* small = Panel("Small", {100, 100}, {60, 60}, {0.2f, 0.2f, 0.2f, 1});
    small->gameObject()->AddComponent<Button>();
    Image* big = Panel("Big", {500, 100}, {300, 300}, {0.2f, 0.2f, 0.2f, 1});
    big->gameObject()->AddComponent<Button>();
    auto found = Audit();
    EXPECT_TRUE(Has(found, "HUD/Small: touch target"));
    EXPECT_FALSE(Has(found, "HUD/Big: touch target"));

    // Created after both buttons and large enough to cover them, so they are hidden from here on.
    // The hint is created later still and therefore lies on top of the fader, which is the fault
    // to be found.
    Image* fader = Panel("Fader", {0, 0}, {1080, 1920}, {0, 0, 0, 1});
    fader->gameObject()->AddComponent<UiOverlay>();
    Label("Hint", "TAP!", {300, 1200}, {480, 120}, {1, 1, 1, 1});
    // Audited again because found still holds the result from before the fader, where Small was
    // reported.
    found = Audit();
    EXPECT_TRUE(Has(found, "HUD/Hint: drawn over HUD/Fader"));
    EXPECT_FALSE(Has(found, "HUD/Small")) << "covered by the fader: nothing to check";
}

}  // namespace
}  // namespace rgl
