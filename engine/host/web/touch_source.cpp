/*
 * Queues finger records as the page reports touches and mouse events, and hands them to the engine
 * in one batch when Poll is called. Positions are converted as each event arrives, using the sizes
 * from the last SetViewport. The list of live keys and the mouse flag gate everything after a
 * press: a move or lift with no matching press is dropped, so one press cannot be ended twice.
 */
#include "engine/host/web/touch_source.h"

#include <algorithm>

namespace eng::web {

void BrowserTouchSource::SetViewport(float cssWidth, float cssHeight, int pixelWidth, int pixelHeight) {
    // Touches still queued were turned into the old drawing size's pixels;
    // the frame that reads them lays out at the new one (the drawing
    // quality or the window changed in between), so they move with it.
    const int w = std::max(pixelWidth, 1), h = std::max(pixelHeight, 1);
    // Going from 1000 to 500 pixels wide moves a queued x of 400 to 200. The stored sizes start at
    // 1 and are clamped to at least 1, so the divisions cannot hit zero.
    if (w != pixelWidth_ || h != pixelHeight_) {
        const float sx = static_cast<float>(w) / static_cast<float>(pixelWidth_);
        const float sy = static_cast<float>(h) / static_cast<float>(pixelHeight_);
        for (RawTouch& t : queue_) t.position = {t.position.x * sx, t.position.y * sy};
    }
    cssWidth_ = std::max(cssWidth, 1.0f);
    cssHeight_ = std::max(cssHeight, 1.0f);
    pixelWidth_ = std::max(pixelWidth, 1);
    pixelHeight_ = std::max(pixelHeight, 1);
}

Vec2 BrowserTouchSource::ToScreen(float cssX, float cssY) const {
    const float sx = static_cast<float>(pixelWidth_) / cssWidth_;
    const float sy = static_cast<float>(pixelHeight_) / cssHeight_;
    // With a 800 high box on a 1600 high buffer, cssY 200 becomes (800 - 200) * 2 = 1200 from the
    // bottom.
    return {cssX * sx, (cssHeight_ - cssY) * sy};
}

bool BrowserTouchSource::Live(int key) const {
    return std::find(touches_.begin(), touches_.end(), key) != touches_.end();
}

void BrowserTouchSource::Forget(int key) { std::erase(touches_, key); }

void BrowserTouchSource::TouchStart(long id, float x, float y) {
    if (mouseDown_) {
        // A touch takes over from a held mouse button.
        queue_.push_back({RawTouch::Kind::Up, kMouseKey, {0, 0}, false});
        // With the flag cleared, the button's real release is ignored later instead of queuing a
        // second Up.
        mouseDown_ = false;
    }
    const int key = KeyOf(id);
    if (!Live(key)) touches_.push_back(key);
    queue_.push_back({RawTouch::Kind::Down, key, ToScreen(x, y), true});
}

void BrowserTouchSource::TouchMove(long id, float x, float y) {
    const int key = KeyOf(id);
    if (!Live(key)) return;
    queue_.push_back({RawTouch::Kind::Move, key, ToScreen(x, y), true});
}

void BrowserTouchSource::TouchEnd(long id, float x, float y) {
    const int key = KeyOf(id);
    if (!Live(key)) return;
    Forget(key);
    queue_.push_back({RawTouch::Kind::Up, key, ToScreen(x, y), true});
}

void BrowserTouchSource::TouchCancel(long id) {
    const int key = KeyOf(id);
    if (!Live(key)) return;
    Forget(key);
    queue_.push_back({RawTouch::Kind::Up, key, {0, 0}, false});
}

void BrowserTouchSource::MouseDown(float x, float y) {
    if (!touches_.empty() || mouseDown_) return;
    mouseDown_ = true;
    queue_.push_back({RawTouch::Kind::Down, kMouseKey, ToScreen(x, y), true});
}

void BrowserTouchSource::MouseMove(float x, float y) {
    if (!mouseDown_) return;
    queue_.push_back({RawTouch::Kind::Move, kMouseKey, ToScreen(x, y), true});
}

void BrowserTouchSource::MouseUp(float x, float y) {
    if (!mouseDown_) return;
    mouseDown_ = false;
    queue_.push_back({RawTouch::Kind::Up, kMouseKey, ToScreen(x, y), true});
}

void BrowserTouchSource::ReleaseAll() {
    // The false goes with a placeholder position: no point is known here. Lifts the browser
    // reports afterwards find no live key and are dropped.
    for (int key : touches_) queue_.push_back({RawTouch::Kind::Up, key, {0, 0}, false});
    touches_.clear();
    if (mouseDown_) queue_.push_back({RawTouch::Kind::Up, kMouseKey, {0, 0}, false});
    mouseDown_ = false;
}

void BrowserTouchSource::Poll(std::vector<RawTouch>& out) {
    out.insert(out.end(), queue_.begin(), queue_.end());
    queue_.clear();
}

}  // namespace eng::web
