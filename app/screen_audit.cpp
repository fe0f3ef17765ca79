#include "app/screen_audit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <utility>

#include "app/autoplay_hand.h"
#include "app/game_driver.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/io/scene.h"
#include "engine/platform/store.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/gl/context.h"
#include "engine/render/gl/font.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/ui/overlay.h"
#include "engine/ui/ui.h"
#include "game/cables/CableController.h"
#include "game/cables/ConnectionManager.h"
#include "game/cables/LevelManager.h"
#include "game/frame/GameManager.h"
#include "game/houses/HouseController.h"
#include "game/station/Station.h"

namespace app {

const std::vector<ScreenShape>& AuditShapes() {
    // Phones are taken as 390 CSS px wide; the tablet as 768 (one pixel each).
    static const std::vector<ScreenShape> shapes = {
        {"9:16", 540, 960, 390.0f / 540.0f, true},
        {"9:19.5", 540, 1170, 390.0f / 540.0f, true},
        {"3:4", 768, 1024, 1.0f, false},
    };
    return shapes;
}

std::string AuditFinding::Line() const { return stage + " " + shape + " " + moment + " " + path + ": " + what; }

namespace {

float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

}  // namespace

float RelativeLuminance(float r, float g, float b) {
    return 0.2126f * Linear(r) + 0.7152f * Linear(g) + 0.0722f * Linear(b);
}

float ContrastRatio(float la, float lb) {
    if (la < lb) std::swap(la, lb);
    return (la + 0.05f) / (lb + 0.05f);
}

namespace {

constexpr float kVisible = 0.05f;          // alpha below which nothing shows
constexpr float kLargeCssPx = 24;          // WCAG large text: 18 pt
constexpr float kMinTargetCssPx = 48;
constexpr float kCoverAlpha = 0.9f;        // an image this opaque hides what it covers
constexpr float kInactiveAlpha = 0.3f;     // a text dimmed below this is switched off

std::string Fmt(const char* f, double a, double b = 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

eng::ScreenRect Intersect(const eng::ScreenRect& a, const eng::ScreenRect& b) {
    return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
            {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}
float Area(const eng::ScreenRect& r) { return r.empty() ? 0.0f : r.size().x * r.size().y; }
bool Inside(const eng::ScreenRect& inner, const eng::ScreenRect& outer, float slack) {
    return inner.min.x >= outer.min.x - slack && inner.min.y >= outer.min.y - slack &&
           inner.max.x <= outer.max.x + slack && inner.max.y <= outer.max.y + slack;
}

bool IsAncestor(const eng::GameObject* a, const eng::GameObject* b) {
    for (const eng::Transform* t = b->transform()->parent(); t; t = t->parent())
        if (t->gameObject() == a) return true;
    return false;
}

eng::gl::Font* AuditFont() {
    static std::unique_ptr<eng::gl::Font> font;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto f = std::make_unique<eng::gl::Font>();
        std::string err;
        if (f->Load(eng::gl::Font::DefaultPath(), err)) font = std::move(f);
    }
    return font.get();
}

// One thing on the screen as the player sees it.
struct Element {
    eng::Graphic* graphic = nullptr;
    const eng::Text* text = nullptr;
    eng::Color color;
    eng::ScreenRect rect;   // the box it is laid out in
    eng::ScreenRect ink;    // what it paints: the glyphs of a text, else the box
    std::vector<eng::gl::GlyphQuad> glyphs;
    float pixelSize = 0;    // a text's font size in pixels
    float ppu = 1;
    std::string path;
    const eng::UiOverlay* overlay = nullptr;
    bool hidden = false;    // covered by an opaque image drawn after it
};

std::vector<Element> ScreenElements(eng::Engine& e) {
    std::vector<eng::UiDrawItem> items;
    e.Get<eng::UiSystem>().CollectDrawList(items);
    std::vector<Element> out;
    eng::gl::Font* font = AuditFont();
    for (const eng::UiDrawItem& it : items) {
        if (it.color.a < kVisible || it.rect.empty()) continue;
        Element el;
        el.graphic = it.graphic;
        el.text = dynamic_cast<const eng::Text*>(it.graphic);
        if (el.text && el.text->text.empty()) continue;
        el.color = it.color;
        el.rect = el.ink = it.rect;
        el.path = e.PathOf(it.graphic->gameObject());
        el.overlay = eng::OverlayOf(it.graphic->gameObject());
        el.ppu = eng::LayoutOf(it.graphic->transform()).pixelsPerUnit.y;
        if (el.text && font) {
            el.pixelSize = static_cast<float>(el.text->fontSize) * el.ppu;
            font->Layout(el.text->text, el.pixelSize, it.rect, el.text->alignment, el.glyphs);
            // Glyph quads carry the distance field's padding; the ink is inside it.
            const float pad = static_cast<float>(eng::gl::Font::kPadding) * el.pixelSize / eng::gl::Font::kBakePx;
            bool any = false;
            for (eng::gl::GlyphQuad& q : el.glyphs) {
                if (q.max.x - q.min.x <= 2 * pad || q.max.y - q.min.y <= 2 * pad) continue;
                const eng::ScreenRect g{{q.min.x + pad, q.min.y + pad}, {q.max.x - pad, q.max.y - pad}};
                el.ink = any ? eng::ScreenRect{{std::min(el.ink.min.x, g.min.x), std::min(el.ink.min.y, g.min.y)},
                                               {std::max(el.ink.max.x, g.max.x), std::max(el.ink.max.y, g.max.y)}}
                             : g;
                any = true;
            }
            if (!any) continue;  // only spaces
        }
        out.push_back(std::move(el));
    }
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t j = i + 1; j < out.size() && !out[i].hidden; ++j)
            if (!out[j].text && out[j].color.a >= kCoverAlpha && Inside(out[i].ink, out[j].rect, 0.5f) &&
                !IsAncestor(out[i].graphic->gameObject(), out[j].graphic->gameObject()))
                out[i].hidden = true;
    return out;
}

// The station and every house above the ground, as boxes on the screen.
struct WorldThing {
    std::string path;
    eng::ScreenRect box;
};
std::vector<WorldThing> WorldThings(eng::Engine& e) {
    std::vector<WorldThing> out;
    eng::Camera* cam = eng::Camera::main();
    if (!cam) return out;
    std::vector<eng::GameObject*> roots;
    std::vector<game::Station*> stations;
    e.ComponentsOfType(stations);
    for (auto* s : stations) roots.push_back(s->gameObject());
    std::vector<game::HouseController*> houses;
    e.ComponentsOfType(houses);
    for (auto* h : houses) roots.push_back(h->gameObject());
    for (eng::GameObject* root : roots) {
        std::vector<eng::MeshRenderer*> renderers;
        root->GetComponentsInChildren(renderers);
        bool any = false;
        eng::ScreenRect box;
        for (eng::MeshRenderer* r : renderers) {
            const eng::Mesh* m = r->mesh();
            if (!m || m->vertices.empty() || !r->enabled()) continue;
            const eng::Transform* t = r->transform();
            // Houses still waiting under the ground are not on show.
            if (t->position().y < -0.5f) continue;
            // The node and its cable reach out to the neighbour: the building
            // is what must stay in sight.
            bool onNode = false;
            for (const eng::Transform* p = t; p && p != root->transform() && !onNode; p = p->parent())
                onNode = p->gameObject()->GetComponent<game::CableController>() != nullptr;
            if (onNode) continue;
            for (const eng::Vec3& v : m->vertices) {
                const eng::Vec3 p = cam->WorldToScreenPoint(t->TransformPoint(v));
                if (!(p.z > 0)) continue;
                const eng::Vec2 q{p.x, p.y};
                box = any ? eng::ScreenRect{{std::min(box.min.x, q.x), std::min(box.min.y, q.y)},
                                            {std::max(box.max.x, q.x), std::max(box.max.y, q.y)}}
                          : eng::ScreenRect{q, q};
                any = true;
            }
        }
        if (any) out.push_back({e.PathOf(root), box});
    }
    return out;
}

struct Rgb {
    float r, g, b;
};
Rgb PixelAt(const std::vector<uint8_t>& rgba, int w, int h, int x, int y) {
    // Pictures are stored top row first; screen points count from the bottom.
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(h - 1 - y, 0, h - 1);
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}
Rgb Over(const eng::Color& top, Rgb under) {
    const float a = std::clamp(top.a, 0.0f, 1.0f);
    return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a), top.b * a + under.b * (1 - a)};
}
float Lum(Rgb c) { return RelativeLuminance(c.r, c.g, c.b); }

// The contrast that nine in ten of the text's pixels reach against what lies
// behind them (anti-aliased edges and stray bright spots left out).
float TextContrast(const Element& el, const std::vector<uint8_t>& bg, int w, int h) {
    const eng::Text& t = *el.text;
    const bool rimmed = t.outlineWidth * el.ppu >= 1.0f && t.outlineColor.a > 0.5f;
    const float pad = static_cast<float>(eng::gl::Font::kPadding) * el.pixelSize / eng::gl::Font::kBakePx;
    std::vector<float> ratios;
    for (const eng::gl::GlyphQuad& q : el.glyphs) {
        const int x0 = static_cast<int>(std::floor(q.min.x + pad)), x1 = static_cast<int>(std::ceil(q.max.x - pad));
        const int y0 = static_cast<int>(std::floor(q.min.y + pad)), y1 = static_cast<int>(std::ceil(q.max.y - pad));
        const int step = std::max(1, (x1 - x0) / 12);
        for (int y = y0; y < y1; y += step)
            for (int x = x0; x < x1; x += step) {
                const Rgb under = PixelAt(bg, w, h, x, y);
                Rgb behind = under;
                if (rimmed) {
                    eng::Color rim = t.outlineColor;
                    rim.a *= el.color.a;
                    behind = Over(rim, under);
                }
                ratios.push_back(ContrastRatio(Lum(Over(el.color, behind)), Lum(behind)));
            }
    }
    if (ratios.empty()) return 21;
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 10];
}

}  // namespace

void AuditPicture(eng::Engine& e, const AuditScreen& where, const std::vector<uint8_t>& background,
                  std::vector<AuditFinding>& out) {
    const int w = where.size.width, h = where.size.height;
    const eng::ScreenRect screen{{0, 0}, {static_cast<float>(w), static_cast<float>(h)}};
    const float screenArea = Area(screen);
    auto find = [&](const std::string& path, const std::string& what) {
        out.push_back({where.stage, where.shape, where.moment, path, what});
    };
    std::vector<Element> els = ScreenElements(e);
    const std::vector<WorldThing> world = WorldThings(e);
    auto fullScreen = [&](const Element& el) { return Area(Intersect(el.rect, screen)) >= 0.95f * screenArea; };

    for (size_t i = 0; i < els.size(); ++i) {
        const Element& el = els[i];
        if (el.hidden) continue;
        // A label dimmed this far is switched off on purpose (the cable row
        // while no cable may be drawn); WCAG asks nothing of inactive parts.
        if (el.text && el.color.a >= kInactiveAlpha) {
            const float c = TextContrast(el, background, w, h);
            const bool large = el.pixelSize * where.size.cssPerPixel >= kLargeCssPx;
            const float need = large ? 3.0f : 4.5f;
            if (c < need) find(el.path, Fmt("contrast %.1f:1 against what is behind it, needs %.1f:1", c, need));
            if (!Inside(el.ink, el.rect, 2.0f))
                find(el.path, "text \"" + el.text->text + "\" runs out of its box");
        }
        if (!fullScreen(el) && !Inside(el.ink, screen, 1.0f)) find(el.path, "outside the screen");
        if (where.size.phone) {
            if (auto* b = el.graphic->GetComponent<eng::Button>(); b && b->targetGraphic.get() == el.graphic) {
                const float side = std::min(el.rect.size().x, el.rect.size().y) * where.size.cssPerPixel;
                if (side < kMinTargetCssPx) find(el.path, Fmt("touch target %.0f CSS px, needs %.0f", side, kMinTargetCssPx));
            }
        }
        // Something full-screen and showing (a fader, a dimmed backdrop) is
        // meant to lie over everything drawn before it, never under the rest.
        if (fullScreen(el) && el.color.a >= 0.3f)
            for (size_t j = i + 1; j < els.size(); ++j)
                if (!els[j].hidden && !IsAncestor(el.graphic->gameObject(), els[j].graphic->gameObject()))
                    find(els[j].path, "drawn over " + el.path);
        if (fullScreen(el)) continue;
        for (size_t j = i + 1; j < els.size(); ++j) {
            const Element& o = els[j];
            if (o.hidden || fullScreen(o)) continue;
            if ((el.overlay && el.overlay->overHud) || (o.overlay && o.overlay->overHud)) continue;
            const eng::GameObject *a = el.graphic->gameObject(), *b = o.graphic->gameObject();
            if (IsAncestor(a, b) || IsAncestor(b, a)) continue;
            const float both = Area(Intersect(el.ink, o.ink));
            if (both > 16 && both > 0.02f * std::min(Area(el.ink), Area(o.ink))) find(o.path, "overlaps " + el.path);
        }
        if (el.overlay && el.overlay->overWorld) continue;
        for (const WorldThing& t : world) {
            const float both = Area(Intersect(el.ink, t.box));
            if (both > 0.1f * Area(t.box)) find(el.path, "covers " + t.path);
        }
    }
    for (const WorldThing& t : world)
        if (!Inside(t.box, screen, 1.0f)) find(t.path, "not all on the screen");
}

namespace {

// One run of a stage at one shape, stopped at the moments worth a look.
class StageRun {
public:
    StageRun(const std::string& assets, int scene, bool randomMode, const ScreenShape& shape, uint64_t seed)
        : game_(Options(assets, scene, shape, seed)) {
        auto store = std::make_unique<eng::MemoryStore>();
        if (randomMode) {
            // A player well past the build's last stage, with money saved up.
            store->SetInt("n_randomizeStages", 1);
            store->SetInt("n_cumulativeStages", 17);
            store->SetInt("n_lastPlayedStage", scene);
            store->SetInt("n_Money_count", 48250);
        }
        game_.engine().Set<eng::SettingsStore>(std::move(store));
        if (!game_.Boot(errors_)) return;
        hand_ = std::make_unique<AutoplayHand>(game_, seed);
        // Its press on next is dropped, so the stage stays on the screen.
        hand_->stopAfterStages = 1;
        // From the moment the stage is won no touch goes on: a booster tap
        // pressed as the winning cable lands would otherwise be released
        // over the continue button and lead the run on.
        hand_->stopWhen = [] { return Won(); };
        ok_ = true;
    }
    bool ok() const { return ok_; }
    const std::vector<std::string>& errors() const { return errors_; }
    eng::Engine& engine() { return game_.engine(); }
    bool complete() const { return hand_ && hand_->stopped(); }

    void Frame(bool play) {
        if (play && hand_) hand_->BeforeFrame();
        game_.Frame();
    }
    void Run(double seconds, bool play) {
        for (int i = 0, n = static_cast<int>(std::lround(seconds * 60)); i < n; ++i) Frame(play);
    }
    static bool Won() {
        const game::LevelManager* lm = game::LevelManager::instance.get();
        const eng::Button* next = lm ? lm->nextButton.get() : nullptr;
        return next && next->IsInteractable();
    }
    size_t cables() {
        auto* cm = game::ConnectionManager::instance.get();
        return cm ? cm->AllCables.size() : 0;
    }

private:
    static GameOptions Options(const std::string& assets, int scene, const ScreenShape& shape, uint64_t seed) {
        GameOptions o;
        o.assets = assets;
        o.scene = scene;
        o.screenWidth = shape.width;
        o.screenHeight = shape.height;
        o.seed = seed;
        o.platform = true;
        return o;
    }

    GameDriver game_;
    std::vector<std::string> errors_;
    std::unique_ptr<AutoplayHand> hand_;
    bool ok_ = false;
};

// Draws the frame with every text left out: the pixels the texts are read against.
void Background(eng::Engine& e, eng::gl::GlRenderer& r, eng::gl::OffscreenTarget& target, std::vector<uint8_t>& px) {
    std::vector<eng::Text*> texts;
    e.ComponentsOfType(texts);
    std::vector<float> alphas;
    for (eng::Text* t : texts) alphas.push_back(std::exchange(t->color.a, 0.0f));
    r.Draw(e);
    for (size_t i = 0; i < texts.size(); ++i) texts[i]->color.a = alphas[i];
    target.Read(px);
}

}  // namespace

int RunScreenAudit(const std::string& assets, uint64_t seed) {
    std::string err;
    if (!eng::gl::SharedOffscreenContext(&err)) {
        std::fprintf(stderr, "gridlight: screen audit: no offscreen GL: %s\n", err.c_str());
        return 2;
    }
    // The build's stages, read from a throwaway engine.
    int scenes = 0;
    {
        eng::Engine probe;
        std::vector<std::string> errors;
        if (!eng::io::LoadBuild(probe, assets, errors)) {
            for (auto& l : errors) std::fprintf(stderr, "%s\n", l.c_str());
            return 2;
        }
        scenes = probe.sceneCountInBuildSettings();
    }
    struct Stage {
        std::string name;
        int scene;
        bool random;
    };
    std::vector<Stage> stages;
    for (int s = 1; s < scenes; ++s) stages.push_back({"stage" + std::to_string(s), s, false});
    // The random mode draws from the third stage on (the first two teach).
    for (int s = scenes >= 4 ? 3 : 1; s < scenes; ++s)
        stages.push_back({"random-stage" + std::to_string(s), s, true});

    std::vector<AuditFinding> findings;
    int screens = 0;
    for (const Stage& st : stages) {
        for (const ScreenShape& shape : AuditShapes()) {
            StageRun run(assets, st.scene, st.random, shape, seed);
            if (!run.ok()) {
                for (auto& l : run.errors()) std::fprintf(stderr, "%s\n", l.c_str());
                return 2;
            }
            eng::gl::OffscreenTarget target;
            eng::gl::GlRenderer renderer;
            if (!target.Create(shape.width, shape.height, err) || (!renderer.Init(err) && !renderer.ready())) {
                std::fprintf(stderr, "gridlight: screen audit: %s\n", err.c_str());
                return 2;
            }
            renderer.SetTarget(target.framebuffer(), shape.width, shape.height);
            std::vector<uint8_t> px;
            auto look = [&](const char* moment) {
                ++screens;
                Background(run.engine(), renderer, target, px);
                AuditPicture(run.engine(), {st.name, shape.name, moment, shape}, px, findings);
            };
            run.Frame(false);
            look("first-frame");
            // The fade-in and the panel are done; the guide shows its first hint.
            run.Run(2.0, false);
            look("mid-tutorial");
            // Play until a cable carries packets (the tutorial's tap hint).
            for (int i = 0; i < 60 * 120 && run.cables() == 0 && !run.complete(); ++i) run.Frame(true);
            run.Run(1.5, true);
            look("packets-flowing");
            for (int i = 0; i < 60 * 600 && !run.complete(); ++i) run.Frame(true);
            if (!run.complete()) {
                findings.push_back({st.name, shape.name, "stage-complete", "-", "the stage was not completed in 10 minutes"});
                continue;
            }
            run.Run(1.0, false);
            look("stage-complete");
        }
    }
    for (const AuditFinding& f : findings) std::printf("%s\n", f.Line().c_str());
    std::printf("screen audit: %d screens, %zu findings\n", screens, findings.size());
    std::fflush(stdout);
    return findings.empty() ? 0 : 1;
}

}  // namespace app
