/*
 * Turns the raw touches of several sources into one list of fingers that carries over from frame
 * to frame. Refresh drops the fingers that ended, resets the per-frame fields, then polls the
 * sources in the order they were added and passes each touch to Apply, which finds its finger by
 * source and key. fingers_ and slots_ run in parallel, index i in both being the same contact, so
 * they must grow, shrink and reorder together.
 */
#include "engine/input/input.h"

#include <algorithm>

namespace eng {

void ScriptedInput::Poll(std::vector<RawTouch>& out) {
    out.insert(out.end(), queue_.begin(), queue_.end());
    queue_.clear();
}

Input::Input() = default;
Input::~Input() = default;

// Switching touch support off only hides the list: Refresh goes on tracking, and FindFinger still
// finds the fingers.
const std::vector<Finger>& Input::fingers() const {
    static const std::vector<Finger> kNone;
    return touchSupport_ ? fingers_ : kNone;
}

const Finger* Input::FindFinger(int id) const {
    for (const Finger& f : fingers_)
        if (f.id == id) return &f;
    return nullptr;
}

void Input::SetScreenSize(int width, int height) {
    screenWidth_ = std::max(1, width);
    screenHeight_ = std::max(1, height);
}

InputSource* Input::AddSource(std::unique_ptr<InputSource> s) {
    InputSource* raw = s.get();
    if (raw) sources_.push_back(std::move(s));
    return raw;
}

void Input::RemoveSource(InputSource* s) {
    if (!s) return;
    // Fingers outlive their source. With the pointer cleared, the next Refresh ends them, and a
    // later source at the same address cannot match them.
    for (Slot& sl : slots_)
        if (sl.source == s) sl.source = nullptr;
    if (scripted_ == s) scripted_ = nullptr;
    std::erase_if(sources_, [s](const std::unique_ptr<InputSource>& p) { return p.get() == s; });
}

ScriptedInput& Input::scripted() {
    if (!scripted_) scripted_ = static_cast<ScriptedInput*>(AddSource(std::make_unique<ScriptedInput>()));
    return *scripted_;
}

void Input::Refresh() {
    // Fingers that were reported as ended last frame have had their frame.
    size_t keep = 0;
    // Compacts both lists in place, keeping order: with the second of three ended, the third moves
    // to index 1 and keep ends at 2.
    for (size_t i = 0; i < fingers_.size(); ++i) {
        if (fingers_[i].ended) continue;
        fingers_[keep] = fingers_[i];
        slots_[keep] = slots_[i];
        ++keep;
    }
    fingers_.resize(keep);
    slots_.resize(keep);
    for (size_t i = 0; i < fingers_.size(); ++i) {
        Finger& f = fingers_[i];
        f.began = f.moved = false;
        f.deltaPosition = {0, 0};
        // A source that went away cannot lift its fingers any more.
        if (!slots_[i].source) f.ended = true;
    }
    // Touches add up within one poll, so a quick Down and Up leaves a finger with both began and
    // ended set for this frame.
    for (auto& src : sources_) {
        scratch_.clear();
        src->Poll(scratch_);
        for (const RawTouch& t : scratch_) Apply(src.get(), t);
    }
}

Finger* Input::Live(const InputSource* src, int key) {
    // Ended fingers are skipped, so a new Down in the same frame as the Up starts a second finger.
    for (size_t i = 0; i < fingers_.size(); ++i)
        if (slots_[i].source == src && slots_[i].key == key && !fingers_[i].ended) return &fingers_[i];
    return nullptr;
}

// Two sources may both use key 0: the second finger then gets the lowest free id, 1. Ended fingers
// still listed keep theirs.
int Input::FreeId(int preferred) const {
    auto taken = [this](int id) {
        return std::any_of(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; });
    };
    if (preferred >= 0 && !taken(preferred)) return preferred;
    int id = 0;
    while (taken(id)) ++id;
    return id;
}

void Input::Apply(const InputSource* src, const RawTouch& t) {
    Finger* f = Live(src, t.finger);
    switch (t.kind) {
        case RawTouch::Kind::Down:
            if (f) {
                // A second down without an up (a lost event): the contact is
                // still the same finger, now at the new place.
                f->deltaPosition += t.position - f->screenPosition;
                f->moved = f->moved || t.position != f->screenPosition;
                f->screenPosition = t.position;
                return;
            }
            {
                Finger n;
                n.id = FreeId(t.finger);
                n.screenPosition = n.startScreenPosition = t.position;
                n.began = true;
                fingers_.push_back(n);
                slots_.push_back({src, t.finger});
            }
            return;
        case RawTouch::Kind::Move:
            if (!f || t.position == f->screenPosition) return;
            f->deltaPosition += t.position - f->screenPosition;
            f->screenPosition = t.position;
            f->moved = true;
            return;
        case RawTouch::Kind::Up:
            if (!f) return;
            // Without a position the finger lifts where it was; MouseSource::Cancel sends {0, 0},
            // which would otherwise count as a jump.
            if (t.hasPosition && t.position != f->screenPosition) {
                f->deltaPosition += t.position - f->screenPosition;
                f->screenPosition = t.position;
                f->moved = true;
            }
            f->ended = true;
            return;
    }
}

}  // namespace eng
