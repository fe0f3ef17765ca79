// The autoplay player's decisions (what it is, in app/autoplay.h).
//
// Sections:
//   scene reading     the helpers at the top: live components, a node's path collider, world to
//                     screen, whether a house is open, whether a cable aimed at a point would hit
//   gestures          AutoPlayer::BeforeFrame plays the queued gesture one step a frame
//   screen            what the player sees: one glance per decision, free spots, button spots
//   decisions         Decide, then in order: next, start, draw a cable, purchases, the booster
#include "app/autoplay.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/game_driver.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/cables/CableController.h"
#include "game/cables/ConnectionManager.h"
#include "game/cables/LevelManager.h"
#include "game/cables/Seeker.h"
#include "game/economy/ResourceManager.h"
#include "game/economy/UpgradeButton.h"
#include "game/energy/BoosterEnergy.h"
#include "game/frame/CanvasManager.h"
#include "game/frame/GameManager.h"
#include "game/frame/GameStarter.h"
#include "game/houses/HouseController.h"
#include "game/input/TouchSurface.h"
#include "game/station/Station.h"

namespace app {

using eng::Vec2;
using eng::Vec3;

const char* AutoplayActionName(AutoplayAction::Kind k) {
    switch (k) {
        case AutoplayAction::Kind::Start: return "start";
        case AutoplayAction::Kind::Drag: return "drag";
        case AutoplayAction::Kind::Tap: return "tap";
        case AutoplayAction::Kind::Purchase: return "purchase";
        case AutoplayAction::Kind::Next: return "next";
    }
    return "?";
}

namespace {

// Every live, enabled component of a type in the loaded scenes, in hierarchy order.
template <class T>
void ReadAll(eng::Engine& e, std::vector<T*>& all) {
    all.clear();
    e.ComponentsOfType(all);
    std::erase_if(all, [](const T* c) { return !c->enabled(); });
}
template <class T>
std::vector<T*> AllOf(eng::Engine& e) {
    std::vector<T*> all;
    ReadAll(e, all);
    return all;
}

bool Usable(const eng::Collider* c) { return c && c->enabled() && c->gameObject()->activeInHierarchy(); }

// The collider a node is aimed at and pressed on: on the node's own object,
// on one of its path layers.
eng::Collider* PathCollider(const game::CableController* node) {
    std::vector<eng::Collider*> found;
    node->gameObject()->GetComponents(found);
    for (eng::Collider* c : found)
        if (Usable(c) && node->pathLayer.Contains(node->gameObject()->layer)) return c;
    return nullptr;
}

Vec3 WorldCenter(const eng::Collider* c) {
    Vec3 center, size;
    c->GetLocalBox(center, size);
    return c->transform()->TransformPoint(center);
}

bool ToScreen(const Vec3& world, Vec2& px) {
    eng::Camera* cam = eng::Camera::main();
    if (!cam) return false;
    const Vec3 p = cam->WorldToScreenPoint(world);
    if (p.z <= 0) return false;
    px = {p.x, p.y};
    return true;
}

bool OnScreen(Vec2 px, const eng::Input& input) {
    return px.x >= 1 && px.y >= 1 && px.x <= static_cast<float>(input.screenWidth()) - 1 &&
           px.y <= static_cast<float>(input.screenHeight()) - 1;
}

// A locked house keeps its node switched off; a node outside any house (the
// station's) is always open.
bool Unlocked(const game::CableController* node) {
    const game::HouseController* house = node->GetComponentInParent<game::HouseController>();
    return !house || house->isHouseUnlock;
}

// Would a cable drawn from `from` toward this point aim at `to`? The same
// test the cable makes: a ray from the puller along the ground plane.
bool AimHits(eng::Engine& e, const game::CableController* from, const game::CableController* to, Vec3 aimAt) {
    const eng::Transform* puller = from->cablePuller.get();
    if (!puller) return false;
    const Vec3 origin = puller->position();
    aimAt.y = origin.y;
    Vec3 dir = aimAt - origin;
    if (glm::length(dir) < 1e-4f) return false;
    eng::RaycastHit hit;
    if (!e.Get<eng::Physics>().Raycast(eng::Ray{origin, glm::normalize(dir)}, hit, eng::kInfinity, from->pathLayer))
        return false;
    return hit.collider && hit.collider->gameObject() == to->gameObject();
}

bool IsAt(const eng::GameObject* hit, const eng::GameObject* target) {
    return hit && target && hit->transform()->IsChildOf(target->transform());
}

game::UpgradeButton* ButtonOfType(const std::vector<game::UpgradeButton*>& all, game::UpgradeType t) {
    for (game::UpgradeButton* b : all)
        if (b->upgradeType == t && b->button.get()) return b;
    return nullptr;
}

int32_t PriceOf(const game::UpgradeButton* b) {
    if (!b || b->upgradeLevel < 0 || b->upgradeLevel >= b->MaxLevel()) return -1;
    return b->costs[static_cast<size_t>(b->upgradeLevel)];
}

}  // namespace

// ---------------------------------------------------------------- gestures

AutoPlayer::AutoPlayer(eng::Engine& e, eng::ScriptedInput& fingers, uint64_t seed)
    : AutoPlayer(e, fingers, seed, Settings{}) {}

AutoPlayer::AutoPlayer(eng::Engine& e, eng::ScriptedInput& fingers, uint64_t seed, Settings s)
    : e_(e), fingers_(fingers), random_(seed ^ 0xA5A5F00DCAFEull), settings_(s) {}

void AutoPlayer::Emit(AutoplayAction::Kind k, std::string what) {
    if (onAction) onAction(AutoplayAction{k, e_.timeExact(), std::move(what)});
}

void AutoPlayer::Think() {
    nextThink_ = e_.timeExact() + settings_.thinkSeconds +
                 static_cast<double>(random_.Range(0.0f, static_cast<float>(settings_.thinkJitter)));
}

void AutoPlayer::BeforeFrame() {
    if (step_ < gesture_.size()) {
        const Step& s = gesture_[step_++];
        switch (s.kind) {
            case Step::Kind::Down: fingers_.Down(0, s.at); break;
            case Step::Kind::Move: fingers_.Move(0, s.at); break;
            case Step::Kind::Up: fingers_.Up(0, s.at); break;
            case Step::Kind::Hold: break;
        }
        if (step_ == gesture_.size()) Think();
        return;
    }
    if (e_.scenesLoaded() != sceneSeen_) {
        sceneSeen_ = e_.scenesLoaded();
        sceneSeenAt_ = e_.timeExact();
        startTries_ = 0;
        misses_.clear();
        lastDrag_ = {};
    }
    if (e_.timeExact() < nextThink_) return;
    if (e_.timeExact() < sceneSeenAt_ + settings_.sceneSettleSeconds) return;
    gesture_.clear();
    step_ = 0;
    Decide();
    if (gesture_.empty()) Think();
}

// ---------------------------------------------------------------- screen

void AutoPlayer::ForgetGlance() { screenRead_ = nodesRead_ = buttonsRead_ = false; }

const eng::UiScreen& AutoPlayer::Screen() {
    if (!screenRead_) screen_.Refresh(e_);
    screenRead_ = true;
    return screen_;
}

template <class T>
const std::vector<T*>& AutoPlayer::Kept<T>::Read(eng::Engine& e) {
    const uint64_t now = eng::detail::ClassEdits<T>();
    if (now != edits || e.scenesLoaded() != scenes) {
        all.clear();
        e.ComponentsOfType(all, true);
        edits = now;
        scenes = e.scenesLoaded();
    }
    live.clear();
    for (T* c : all)
        if (c->gameObject()->activeInHierarchy() && !c->destroying() && c->enabled()) live.push_back(c);
    return live;
}

const std::vector<game::CableController*>& AutoPlayer::Nodes() {
    if (!nodesRead_) nodes_.Read(e_);
    nodesRead_ = true;
    return nodes_.live;
}

const std::vector<game::UpgradeButton*>& AutoPlayer::UpgradeButtons() {
    if (!buttonsRead_) buttons_.Read(e_);
    buttonsRead_ = true;
    return buttons_.live;
}

bool AutoPlayer::SpotIsFree(Vec2 px) const {
    eng::Camera* cam = eng::Camera::main();
    if (!cam) return true;
    eng::RaycastHit hit;
    return !e_.Get<eng::Physics>().Raycast(cam->ScreenPointToRay(px), hit);
}

// A spot where a touch lands on `surface` (or any touch surface when null)
// and touches nothing in the world: tapping there starts no cable.
bool AutoPlayer::PlayAreaSpot(const eng::GameObject* surface, Vec2& out) {
    const auto& input = e_.Get<eng::Input>();
    const eng::UiScreen& ui = Screen();
    const float w = static_cast<float>(input.screenWidth()), h = static_cast<float>(input.screenHeight());
    // Search a grid in a seeded order, so taps wander like a thumb but the
    // game stays the same for a seed.
    constexpr int kCols = 7, kRows = 11;
    const int start = random_.Range(0, kCols * kRows);
    for (int i = 0; i < kCols * kRows; ++i) {
        const int k = (start + i * 17) % (kCols * kRows);  // 17 is prime to 77: every cell once
        const Vec2 px{w * (static_cast<float>(k % kCols) + 0.5f) / kCols,
                      h * (static_cast<float>(k / kCols) + 0.5f) / kRows};
        eng::GameObject* top = ui.TopmostAt(px);
        if (!top) continue;
        if (surface ? !IsAt(top, surface) : !top->GetComponent<game::TouchSurface>()) continue;
        if (!SpotIsFree(px)) continue;
        out = px;
        return true;
    }
    return false;
}

// The button's centre, if a press there reaches it (nothing drawn over it).
bool AutoPlayer::ButtonSpot(const eng::GameObject* button, Vec2& out) {
    const Vec2 px = eng::ScreenCenterOf(button);
    if (!OnScreen(px, e_.Get<eng::Input>())) return false;
    if (!IsAt(Screen().TopmostAt(px), button)) return false;
    out = px;
    return true;
}

void AutoPlayer::QueueTap(Vec2 at) {
    gesture_ = {{Step::Kind::Down, at}, {Step::Kind::Up, at}};
    step_ = 0;
}

void AutoPlayer::QueuePress(Vec2 at) { QueueTap(at); }

// ---------------------------------------------------------------- decisions

void AutoPlayer::Decide() {
    status_.clear();
    ForgetGlance();
    // A drag that lifted without starting a pull missed its target.
    if (lastDrag_.from.get()) {
        game::ConnectionManager* cm = game::ConnectionManager::instance.get();
        const bool took = (cm && cm->cableInputControl) || lastDrag_.from->isConnected;
        if (!took) misses_.push_back(lastDrag_);
        lastDrag_ = {};
    }
    if (e_.scenesLoaded() == nextPressedInScene_ && e_.timeExact() < nextPressedAt_ + settings_.nextWaitSeconds) {
        status_ = "waiting for the next stage";
        return;
    }
    if (TryNext() || TryStart() || TryDraw() || TryPurchases(true) || TryBooster() || TryPurchases(false)) return;
}

bool AutoPlayer::TryNext() {
    game::LevelManager* lm = game::LevelManager::instance.get();
    if (!lm) return false;
    eng::Button* next = lm->nextButton.get();
    if (!next || !next->IsInteractable()) return false;
    Vec2 at;
    if (!ButtonSpot(next->gameObject(), at)) {
        // A won stage covers the next button with its success panel, whose
        // continue button leads on the same way.
        next = nullptr;
        auto leadsOn = [](const std::vector<eng::Binding>& bindings) {
            for (const eng::Binding& b : bindings)
                if (b.op && b.op->name == "OnTapContinue" && dynamic_cast<game::CanvasManager*>(b.target.get()))
                    return true;
            return false;
        };
        for (eng::Button* b : AllOf<eng::Button>(e_)) {
            if (!b->IsInteractable() || !leadsOn(b->onClick) || !ButtonSpot(b->gameObject(), at)) continue;
            next = b;
            break;
        }
        if (!next) return false;
    }
    QueuePress(at);
    ++presses_;
    nextPressedInScene_ = e_.scenesLoaded();
    nextPressedAt_ = e_.timeExact();
    Emit(AutoplayAction::Kind::Next, e_.PathOf(next->gameObject()));
    return true;
}

// The start control is whatever calls the starter on a press: a surface
// with a pointer-down binding, or a button.
bool AutoPlayer::TryStart() {
    game::GameManager* gm = game::GameManager::instance.get();
    if (!gm || gm->isLevelActive || startTries_ >= 3) return false;
    auto startsGame = [](const std::vector<eng::Binding>& bindings) {
        for (const eng::Binding& b : bindings)
            if (dynamic_cast<game::GameStarter*>(b.target.get())) return true;
        return false;
    };
    Vec2 at;
    for (eng::EventTrigger* t : AllOf<eng::EventTrigger>(e_)) {
        if (!startsGame(t->pointerDown)) continue;
        if (!PlayAreaSpot(t->gameObject(), at) && !ButtonSpot(t->gameObject(), at)) continue;
        QueueTap(at);
        ++startTries_;
        ++presses_;
        Emit(AutoplayAction::Kind::Start, e_.PathOf(t->gameObject()));
        return true;
    }
    for (eng::Button* b : AllOf<eng::Button>(e_)) {
        if (!startsGame(b->onClick) || !b->IsInteractable() || !ButtonSpot(b->gameObject(), at)) continue;
        QueuePress(at);
        ++startTries_;
        ++presses_;
        Emit(AutoplayAction::Kind::Start, e_.PathOf(b->gameObject()));
        return true;
    }
    return false;
}

bool AutoPlayer::TryDraw() {
    game::ConnectionManager* cm = game::ConnectionManager::instance.get();
    game::LevelManager* lm = game::LevelManager::instance.get();
    if (!cm || cm->cableInputControl) return false;
    if (!cm->controlCable) {
        status_ = "no cable left";
        return false;
    }
    if (lm && lm->maxConnectCount > 0 && static_cast<int32_t>(lm->Connected.size()) >= lm->maxConnectCount)
        return false;

    const std::vector<game::CableController*>& nodes = Nodes();
    game::CableController* drawer = nullptr;
    for (game::CableController* n : nodes)
        if (n->isCurrentDrawer && !n->isConnected && PathCollider(n)) {
            drawer = n;
            break;
        }
    if (!drawer) return false;
    eng::Collider* own = PathCollider(drawer);
    Vec2 from;
    if (!ToScreen(WorldCenter(own), from)) return false;
    {
        // The press must land on the touch surface and on the node.
        eng::GameObject* top = Screen().TopmostAt(from);
        eng::RaycastHit hit;
        eng::Camera* cam = eng::Camera::main();
        if (!top || !top->GetComponentInParent<game::TouchSurface>() ||
            !e_.Get<eng::Physics>().Raycast(cam->ScreenPointToRay(from), hit, eng::kInfinity, drawer->pathLayer))
            return false;
    }

    // Nearest free, open node that the cable can see.
    const Vec3 origin = drawer->cablePuller ? drawer->cablePuller->position() : WorldCenter(own);
    game::CableController* target = nullptr;
    Vec3 aim{0};
    float best = std::numeric_limits<float>::max();
    for (game::CableController* n : nodes) {
        if (n == drawer || n->isConnected || n->isCurrentDrawer || !Unlocked(n)) continue;
        if (n->socket() && n->socket() == drawer->socket()) continue;
        eng::Collider* c = PathCollider(n);
        if (!c) continue;
        if (std::count_if(misses_.begin(), misses_.end(), [&](const DragPair& m) {
                return m.from.get() == drawer && m.to.get() == n;
            }) >= 2)
            continue;
        const Vec3 center = WorldCenter(c);
        const float d = glm::length(center - origin);
        if (d >= best || !AimHits(e_, drawer, n, center)) continue;
        best = d;
        target = n;
        aim = center;
    }
    if (!target) {
        status_ = "no open node to reach";
        return false;
    }
    Vec3 aimGround = aim;
    aimGround.y = origin.y;
    Vec2 to;
    if (!ToScreen(aimGround, to) || !OnScreen(to, e_.Get<eng::Input>())) return false;

    // Slide from the node to the target. Drawing begins once the finger has
    // left every node, so the slide needs at least one frame over open ground;
    // when the straight line has none, bow it out sideways.
    const int n = std::max(2, settings_.dragFrames);
    auto lineAt = [&](Vec2 bow, int i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        return from + (to - from) * t + bow * (4 * t * (1 - t));
    };
    auto offNodes = [&](Vec2 px) {
        eng::RaycastHit hit;
        return !e_.Get<eng::Physics>().Raycast(eng::Camera::main()->ScreenPointToRay(px), hit, eng::kInfinity,
                                               drawer->pathLayer);
    };
    Vec2 bow{0, 0};
    const Vec2 side = glm::length(to - from) > 1 ? Vec2(-(to - from).y, (to - from).x) / glm::length(to - from)
                                                 : Vec2(1, 0);
    const float sizes[] = {0, 80, -80, 160, -160, 320, -320};
    bool found = false;
    for (float s : sizes) {
        bow = side * s;
        for (int i = 1; i < n && !found; ++i) found = offNodes(lineAt(bow, i));
        if (found) break;
    }
    if (!found) {
        status_ = "no way off the node";
        return false;
    }

    gesture_.clear();
    step_ = 0;
    gesture_.push_back({Step::Kind::Down, from});
    for (int i = 1; i <= n; ++i) gesture_.push_back({Step::Kind::Move, lineAt(bow, i)});
    for (int i = 0; i < std::max(2, settings_.holdFrames); ++i) gesture_.push_back({Step::Kind::Hold, to});
    gesture_.push_back({Step::Kind::Up, to});
    lastDrag_ = {drawer, target};
    ++drags_;
    Emit(AutoplayAction::Kind::Drag, e_.PathOf(drawer->gameObject()) + " -> " + e_.PathOf(target->gameObject()));
    return true;
}

// What the next cable waits for, now or once the pull under way has landed:
// room for another cable (the station upgrade) or an open house to reach.
struct AutoPlayer::Need {
    game::UpgradeType type = game::UpgradeType::Income;
    bool now = false;   // progress is blocked until it is bought
    bool any = false;
};

bool AutoPlayer::TryPurchases(bool onlyNeeded) {
    game::ConnectionManager* cm = game::ConnectionManager::instance.get();
    game::LevelManager* lm = game::LevelManager::instance.get();
    if (!cm || !lm) return false;
    if (lm->maxConnectCount > 0 && static_cast<int32_t>(lm->Connected.size()) >= lm->maxConnectCount) return false;
    const std::vector<game::UpgradeButton*>& buttons = UpgradeButtons();
    if (buttons.empty()) return false;

    // Reading the stage: how many cables are out, how many the station
    // allows, how many open nodes are still free.
    const std::vector<game::CableController*>& nodes = Nodes();
    int openFree = 0, locked = 0;
    bool drawerLeft = false;
    for (game::CableController* n : nodes) {
        if (n->isCurrentDrawer && !n->isConnected) drawerLeft = true;
        if (n->isConnected || n->isCurrentDrawer) continue;
        if (Unlocked(n) && PathCollider(n))
            ++openFree;
        else if (!Unlocked(n))
            ++locked;
    }
    const int pulling = cm->cableInputControl ? 1 : 0;
    const int landed = static_cast<int>(cm->AllCables.size()) + pulling;
    const game::Station* station = game::Station::instance.get();
    Need need;
    if (!cm->controlCable || (pulling && station && landed > station->currentCableCount)) {
        need = {game::UpgradeType::StationUpgrade, !cm->controlCable, true};
    } else if (drawerLeft && openFree - pulling <= 0 && locked > 0) {
        need = {game::UpgradeType::UnlockHouse, openFree == 0 && !pulling, true};
    }
    const int32_t money = MoneyOf(e_);
    game::UpgradeButton* needed = need.any ? ButtonOfType(buttons, need.type) : nullptr;
    const int32_t needPrice = PriceOf(needed);

    auto buy = [&](game::UpgradeButton* b) {
        Vec2 at;
        if (!b || !b->button->IsInteractable() || !ButtonSpot(b->button->gameObject(), at)) return false;
        QueuePress(at);
        ++presses_;
        Emit(AutoplayAction::Kind::Purchase, eng::EnumLabel(b->upgradeType));
        return true;
    };
    if (onlyNeeded) {
        if (!needed) return false;
        if (buy(needed)) return true;
        if (need.now) status_ = "saving for " + eng::EnumLabel(need.type);
        return false;
    }
    // Spare money: income first (every house pays more), then the station;
    // never so much that the purchase the next cable waits for slips away,
    // unless it is small beside what is still missing for that purchase.
    for (game::UpgradeType t : {game::UpgradeType::Income, game::UpgradeType::StationUpgrade}) {
        game::UpgradeButton* b = ButtonOfType(buttons, t);
        if (!b || b == needed) continue;
        const int32_t price = PriceOf(b);
        if (price < 0) continue;
        const bool keepsNeed = needPrice <= 0 || static_cast<int64_t>(money) - price >= needPrice;
        const bool smallBesideGap = needPrice > 0 && static_cast<int64_t>(price) * 4 <= needPrice - money;
        if ((keepsNeed || smallBesideGap) && buy(b)) return true;
    }
    return false;
}

bool AutoPlayer::TryBooster() {
    if (!settings_.tapBooster) return false;
    for (game::BoosterEnergy* b : boosters_.Read(e_)) {
        const game::CableController* cable = b->GetComponent<game::CableController>();
        if (!b->allowTap() || !cable || !cable->isConnected) continue;
        Vec2 at;
        if (!PlayAreaSpot(nullptr, at)) return false;
        QueueTap(at);
        ++taps_;
        Emit(AutoplayAction::Kind::Tap, "");
        return true;
    }
    return false;
}

}  // namespace app
