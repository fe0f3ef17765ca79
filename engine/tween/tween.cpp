// The tween pool and its short forms. Sections:
//   handle        TweenRef: settings on a live tween, through its handle
//   pool          adding tweens, slots per target, the incoming list
//   values        reading and writing what each kind of tween moves
//   update        the tween step: delays, easing, loops, completion
//   queries       kill by target, active counts, capacity, default ease
//   short forms   Tween::Move, Tween::Scale ... on the current engine
#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eng {

namespace {

// Relies on declaration order: the kinds that move a transform must stand before Float in the
// enum, and the value kinds from Float on.
bool IsTransformKind(TweenKind k) { return k < TweenKind::Float; }

}  // namespace

// ---------------------------------------------------------------- handle

TweenRef& TweenRef::SetEase(Ease e) {
    // With no owner, or when Find no longer resolves the id and generation, the setting is dropped
    // and the chain goes on.
    if (auto* t = owner_ ? owner_->Find(id_, gen_) : nullptr) t->ease = e;
    return *this;
}

TweenRef& TweenRef::SetEase(Ease e, float overshoot) {
    if (auto* t = owner_ ? owner_->Find(id_, gen_) : nullptr) {
        t->ease = e;
        t->overshoot = overshoot;
    }
    return *this;
}

TweenRef& TweenRef::SetEaseOvershoot(float overshoot) {
    if (auto* t = owner_ ? owner_->Find(id_, gen_) : nullptr) t->overshoot = overshoot;
    return *this;
}

TweenRef& TweenRef::SetDelay(float seconds) {
    // Only a tween that has not started takes a delay, because StepOne's short path does not look
    // at it again. NaN, infinity and negative values become 0.
    if (auto* t = owner_ ? owner_->Find(id_, gen_) : nullptr; t && !(t->flags & Tweens::kStarted))
        t->delay = std::isfinite(seconds) ? std::max(seconds, 0.f) : 0.f;
    return *this;
}

TweenRef& TweenRef::SetLoops(int cycles, LoopType type) {
    if (auto* t = owner_ ? owner_->Find(id_, gen_) : nullptr) {
        // Any negative count is stored as -1, endless; 0 is raised to 1, so a tween runs at least
        // one cycle.
        t->loops = cycles < 0 ? -1 : std::max(cycles, 1);
        t->loopType = type;
        // An endless tween keeps only whether its cycle is odd, which is all Yoyo needs: cycle 5
        // becomes 1.
        if (t->loops < 0) t->cycle &= 1u;
    }
    return *this;
}

TweenRef& TweenRef::SetClamped(bool clamped) {
    if (auto* t = owner_ ? owner_->Find(id_, gen_) : nullptr) {
        if (clamped)
            t->flags |= Tweens::kClamped;
        else
            t->flags &= static_cast<uint8_t>(~Tweens::kClamped);
    }
    return *this;
}

TweenRef& TweenRef::From() {
    // No start value means the tween turns round: it runs from its target to the value it would
    // have started at.
    if (owner_) owner_->MakeFrom(id_, gen_, nullptr);
    return *this;
}

TweenRef& TweenRef::From(float start) { return From(Vec4(start)); }
TweenRef& TweenRef::From(const Vec3& start) { return From(Vec4(start, 0)); }

TweenRef& TweenRef::From(const Vec4& start) {
    if (owner_) owner_->MakeFrom(id_, gen_, &start);
    return *this;
}

void TweenRef::SetDone(TweenCallback fn) {
    // The handler lives in the side block, which is taken here if the tween has none yet. Setting
    // a second handler replaces the first.
    if (auto* t = owner_ ? owner_->Find(id_, gen_) : nullptr) owner_->ExtraOf(*t).done = std::move(fn);
}

// The channel is used once, at the first step after the delay, so it must be set before then. It
// also needs a target, since the tweens to end are found through the target's list. Channel 0
// turns the overwriting off.
TweenRef& TweenRef::Overwrites(uint8_t channel) {
    if (auto* t = owner_ ? owner_->Find(id_, gen_) : nullptr; t && !(t->flags & Tweens::kStarted) && t->slot)
        owner_->handles_[id_].channel = channel;
    return *this;
}

void TweenRef::Kill() {
    // Killing only marks the tween. Its side block and handle are given back by a later Compact,
    // and a handler still due stays silent.
    if (auto* t = owner_ ? owner_->Find(id_, gen_) : nullptr) owner_->MarkDead(*t);
}

bool TweenRef::IsActive() const {
    const Tweens* o = owner_;
    const auto* t = o ? o->Find(id_, gen_) : nullptr;
    // A finished tween is already inactive while its own handler runs, since Advance marks it dead
    // before queuing the handler.
    return t && !(t->flags & Tweens::kDead);
}

// ---------------------------------------------------------------- pool

Tweens::Tweens() {
    tweens_.reserve(256);
    incoming_.reserve(64);
    completed_.reserve(64);
}

Tweens::~Tweens() = default;

Tweens::Extra& Tweens::ExtraOf(Tweener& t) {
    // Most settings need no side block, so one is taken on first demand: from the free list if it
    // has any, otherwise the next unused index.
    if (t.extra == kNone) {
        if (freeExtra_ != kNone) {
            t.extra = freeExtra_;
            freeExtra_ = ExtraAt(freeExtra_).nextFree;
        } else {
            // A block is added when the next index falls past the last one. Growing `blocks_`
            // moves the pointers and not the Extras, so a setter context that points into an Extra
            // stays valid.
            if ((extraCount_ >> kBlockShift) >= blocks_.size()) blocks_.push_back(std::make_unique<Extra[]>(kBlockSize));
            t.extra = extraCount_++;
        }
        ExtraAt(t.extra).nextFree = kNone;
    }
    return ExtraAt(t.extra);
}

// Decides whether a target can go without the lookup on each step. An object of this engine is
// announced through OnComponentDestroyed or OnObjectDestroyed, which kill its tweens; the callers
// set kWatch for the rest.
bool Tweens::DestroyedThroughThisEngine(const Object* o) {
    // Scene objects, their transforms and components are deleted only by
    // their engine, which tells its subsystems first.
    const GameObject* go = nullptr;
    if (const auto* tr = dynamic_cast<const Transform*>(o))
        go = tr->gameObject();
    else if (const auto* c = dynamic_cast<const Component*>(o))
        go = c->gameObject();
    else
        go = dynamic_cast<const GameObject*>(o);
    // An object of another engine is reported to that engine's pool and not to this one, so it
    // does not count.
    return go && go->engine().TryGet<Tweens>() == this;
}

// Puts the tween at the head of the doubly linked list for its target's slot, so the list runs
// from newest to oldest.
void Tweens::Link(uint32_t id, uint32_t slot) {
    // Grows to at least double: with 100 entries, slot 100 gives max(101, 200) = 200. New entries
    // are kNone, an empty list.
    if (slot >= firstOfSlot_.size()) firstOfSlot_.resize(std::max<size_t>(slot + 1, firstOfSlot_.size() * 2), kNone);
    Handle& h = handles_[id];
    h.prevSame = kNone;
    h.nextSame = firstOfSlot_[slot];
    if (h.nextSame != kNone) handles_[h.nextSame].prevSame = id;
    firstOfSlot_[slot] = id;
}

// The tween must be on the list of `slot`. A second call would take it for the head, as prevSame
// is kNone by then, and wipe out the whole list; kUnlinked guards against that.
void Tweens::Unlink(uint32_t id, uint32_t slot) {
    Handle& h = handles_[id];
    if (h.prevSame != kNone)
        handles_[h.prevSame].nextSame = h.nextSame;
    else
        firstOfSlot_[slot] = h.nextSame;
    if (h.nextSame != kNone) handles_[h.nextSame].prevSame = h.prevSame;
    h.prevSame = h.nextSame = kNone;
}

TweenRef Tweens::Create(TweenKind kind, Object* target, bool watch, const Vec4& to, float duration) {
    uint32_t id;
    if (freeHandle_ != kNone) {
        // A recycled handle keeps the generation Release raised, so refs to its former tween do
        // not match the new one.
        id = freeHandle_;
        freeHandle_ = handles_[id].nextFree;
    } else {
        id = static_cast<uint32_t>(handles_.size());
        handles_.push_back({});
    }
    // While the pool is busy, `tweens_` may be in the middle of a loop and must not reallocate, so
    // new tweens wait in `incoming_` until Merge.
    std::vector<Tweener>& list = busy_ ? incoming_ : tweens_;
    // The position carries a flag bit that tells which of the two lists it indexes.
    handles_[id].pos = static_cast<uint32_t>(list.size()) | (busy_ ? kInIncoming : 0u);
    handles_[id].nextFree = kNone;
    // A recycled handle would otherwise pass its old channel on to the new tween.
    handles_[id].channel = 0;

    Tweener& t = list.emplace_back();
    t.to = to;
    // A broken duration (negative, NaN) would never finish; treat it as none.
    t.duration = std::isfinite(duration) && duration > 0 ? duration : 0.f;
    // The 0 for an instant tween is not used as a factor: StepOne sends a zero duration to
    // Advance, which treats it apart.
    t.invDuration = t.duration > 0 ? 1 / t.duration : 0.f;
    t.overshoot = defaultOvershoot_;
    t.ease = defaultEase_;
    t.kind = kind;
    t.handle = id;
    // A tween without a target is on no slot list, so killing by target cannot reach it; its own
    // handle and KillAll can.
    if (target) {
        t.target = target;
        t.slot = target->RefSlot();
        t.gen = target->RefGen();
        // A watched tween looks its target up by slot and generation on each step before touching
        // it.
        if (watch) t.flags |= kWatch;
        Link(id, t.slot);
    }
    return TweenRef(this, id, handles_[id].gen);
}

TweenRef Tweens::AddTransform(TweenKind kind, Transform* tr, const Vec4& to, float duration) {
    // The empty ref returned here has no owner, so settings chained onto it do nothing.
    if (!tr || !IsTransformKind(kind)) return {};
    // A transform whose engine uses another pool is watched, because its destruction is not
    // announced here.
    return Create(kind, tr, tr->gameObject()->engine().TryGet<Tweens>() != this, to, duration);
}

TweenRef Tweens::AddValue(TweenKind kind, Object* target, TweenGetter get, TweenSetter set, const Vec4& to,
                          float duration) {
    // Read and Write cast the target of a transform kind to Transform, so such a kind is refused
    // for an arbitrary object.
    if (IsTransformKind(kind)) return {};
    const bool watch = target && !DestroyedThroughThisEngine(target);
    TweenRef r = Create(kind, target, watch, to, duration);
    Tweener& t = At(r.id_);
    // kHasFrom stays clear, so the getter is asked for the start value at the first step after the
    // delay, not now.
    if (get) ExtraOf(t).get = std::move(get);
    SetSetter(t, std::move(set));
    return r;
}

TweenRef Tweens::AddValue(TweenKind kind, Object* target, const Vec4& from, const Vec4& to, float duration,
                          TweenSetter set) {
    if (IsTransformKind(kind)) return {};
    const bool watch = target && !DestroyedThroughThisEngine(target);
    TweenRef r = Create(kind, target, watch, to, duration);
    Tweener& t = At(r.id_);
    t.from = from;
    // With the start value given, the first step skips Read.
    t.flags |= kHasFrom;
    SetSetter(t, std::move(set));
    return r;
}

TweenRef Tweens::AddFloat(Object* target, float from, float to, float duration, TweenFloatSetter set) {
    const bool watch = target && !DestroyedThroughThisEngine(target);
    TweenRef r = Create(TweenKind::Float, target, watch, Vec4(to, 0, 0, 0), duration);
    Tweener& t = At(r.id_);
    // A float tween uses only x of its four components.
    t.from = Vec4(from, 0, 0, 0);
    t.flags |= kHasFrom;
    SetSetter(t, std::move(set));
    return r;
}

TweenRef Tweens::AddFloat(Object* target, TweenGetter get, TweenFloatSetter set, float to, float duration) {
    const bool watch = target && !DestroyedThroughThisEngine(target);
    TweenRef r = Create(TweenKind::Float, target, watch, Vec4(to, 0, 0, 0), duration);
    Tweener& t = At(r.id_);
    if (get) ExtraOf(t).get = std::move(get);
    SetSetter(t, std::move(set));
    return r;
}

TweenRef Tweens::AddFloatField(Object* target, float* field, float from, float to, float duration) {
    // The target is required because the tween writes through a bare pointer: the end of the
    // target is what stops the writes.
    if (!target || !field) return {};
    const bool watch = !DestroyedThroughThisEngine(target);
    TweenRef r = Create(TweenKind::Float, target, watch, Vec4(to, 0, 0, 0), duration);
    Tweener& t = At(r.id_);
    t.from = Vec4(from, 0, 0, 0);
    t.flags |= kHasFrom | kField;
    static_assert(sizeof(float*) <= kSetterBytes);
    // The room for inline setter bytes holds the field pointer instead, and StepOne writes through
    // it without a call.
    FieldOf(t) = field;
    return r;
}

namespace {
// A setter whose captures are plain bytes that fit the tween's own room is
// kept there; a larger one lives in the tween's side block, which never moves.
template <class Fn, class Tw, class Slot>
void StoreSetter(Tw& t, Fn&& set, typename Fn::Invoker& invoker, Slot&& sideSlot) {
    // An empty setter leaves the tween with none; it still runs its time and its handler.
    if (!set) return;
    invoker = set.invoker();
    // Tweens are copied when lists are merged or compacted, and plain bytes can travel with them.
    // No pointer to the bytes is stored, since it would go stale with the first such copy.
    if (const size_t n = set.plainSize(); n > 0 && n <= sizeof(t.setBytes)) {
        std::memcpy(t.setBytes, set.context(), n);
        t.setContext = nullptr;
        set.Reset();
        return;
    }
    // The side slot is asked for only here, so a small setter costs no Extra.
    Fn& kept = sideSlot();
    kept = std::move(set);
    // Taken after the move, because the context is the buffer inside `kept`, not the one inside
    // `set`.
    t.setContext = kept.context();
}
}  // namespace

void Tweens::SetSetter(Tweener& t, TweenFloatSetter&& set) {
    StoreSetter(t, std::move(set), t.setFloat, [&]() -> TweenFloatSetter& { return ExtraOf(t).setFloat; });
}

void Tweens::SetSetter(Tweener& t, TweenSetter&& set) {
    StoreSetter(t, std::move(set), t.set, [&]() -> TweenSetter& { return ExtraOf(t).set; });
}

void Tweens::MarkDead(Tweener& t) {
    // A second kill does not count again, which keeps `deadCount_` true for Compact. It does clear
    // kPending, so a tween that has finished but whose handler has not run yet loses that handler.
    if (t.flags & kDead) {
        t.flags &= static_cast<uint8_t>(~kPending);
        return;
    }
    t.flags |= kDead;
    ++deadCount_;
}

// `left` is the time `t` still has to run. With 0.284 s left, an older tween on the same target
// and channel with 0.2 s to go is ended now, while one with 0.5 s to go stays, as it would outlive
// `t`.
void Tweens::EndOverwritten(const Tweener& t, float left) {
    // Only tweens before `t` in the pool (stepped before it, so written over
    // by it every update) and only once-through ones: a looping or endless
    // tween, or one whose handler is still to run, stays.
    if (t.loops != 1 || !(t.slot < firstOfSlot_.size())) return;
    const uint8_t channel = handles_[t.handle].channel;
    const uint32_t mine = handles_[t.handle].pos;
    if (mine & kInIncoming) return;
    for (uint32_t id = firstOfSlot_[t.slot], next; id != kNone; id = next) {
        // Read before the body, because Unlink resets this handle's nextSame.
        next = handles_[id].nextSame;
        const Handle& h = handles_[id];
        // Positions can be compared only within `tweens_`, so waiting tweens are passed over. A
        // higher position means it is stepped after `t` and would win anyway.
        if (id == t.handle || h.channel != channel || (h.pos & kInIncoming) || h.pos > mine) continue;
        Tweener& o = tweens_[h.pos];
        // A different generation means the slot belonged to another object before.
        if (o.gen != t.gen || (o.flags & kDead) || o.loops != 1) continue;
        if (o.extra != kNone && ExtraAt(o.extra).done) continue;
        // A millisecond to spare: equal lengths summed in different orders
        // must never leave the older one a frame longer.
        const float oldLeft = o.delay + o.duration - o.elapsed;
        // Written as a negated test so that a NaN on either side leaves the older tween running.
        if (!(oldLeft <= left - 1e-3f)) continue;
        MarkDead(o);
        Unlink(id, t.slot);
        // Tells Release that this tween is already off the list.
        o.flags |= kUnlinked;
    }
}

// Gives the side block and the handle back for reuse. The Tweener itself stays in the list until
// Compact closes the gap.
void Tweens::Release(Tweener& t) {
    if (t.extra != kNone) {
        Extra& e = ExtraAt(t.extra);
        // The callables are destroyed now, so what they captured does not linger until the block
        // is used again.
        e.set.Reset();
        e.setFloat.Reset();
        e.get.Reset();
        e.done.Reset();
        e.nextFree = freeExtra_;
        freeExtra_ = t.extra;
        t.extra = kNone;
    }
    if (t.slot && !(t.flags & kUnlinked)) Unlink(t.handle, t.slot);
    Handle& h = handles_[t.handle];
    // Raising the generation makes refs to this tween stale. When the counter wraps round, 0 is
    // skipped.
    if (++h.gen == 0) h.gen = 1;
    h.nextFree = freeHandle_;
    freeHandle_ = t.handle;
}

void Tweens::Compact() {
    // Dead tweens are stepped over until they are half the list, then closed
    // up in one ordered pass: a pass per finished tween was a walk of every
    // house's tweens each frame a packet landed.
    if (deadCount_ == 0 || deadCount_ * 2 < tweens_.size()) return;
    size_t w = 0;
    const size_t n = tweens_.size();
    for (size_t r = 0; r < n; ++r) {
        Tweener& t = tweens_[r];
        if (t.flags & kDead) {
            Release(t);
            continue;
        }
        // `w` never passes `r`, so the copy lands on an entry already dealt with. Order is kept
        // because EndOverwritten and the completion handlers depend on it.
        if (w != r) tweens_[w] = t;
        // The handle must follow its tween, or Find and At would reach a wrong one.
        handles_[tweens_[w].handle].pos = static_cast<uint32_t>(w);
        ++w;
    }
    tweens_.resize(w);
    // Dead tweens still waiting in incoming_ are counted too; they go with
    // the next compaction after they join.
    deadCount_ = 0;
    for (const Tweener& t : incoming_)
        if (t.flags & kDead) ++deadCount_;
}

void Tweens::Merge() {
    // Applies a capacity that SetCapacity could only note down while the pool was busy.
    if (wantedCapacity_ > tweens_.capacity()) tweens_.reserve(wantedCapacity_);
    for (Tweener& t : incoming_) {
        // The new position has no incoming flag, which marks the tween as part of the main list
        // from here on.
        handles_[t.handle].pos = static_cast<uint32_t>(tweens_.size());
        tweens_.push_back(t);
    }
    incoming_.clear();
}

// ---------------------------------------------------------------- values

Vec4 Tweens::Read(Tweener& t) {
    if (!IsTransformKind(t.kind)) {
        // A value tween without a getter falls back on its stored start value.
        if (t.extra == kNone) return t.from;
        Extra& e = ExtraAt(t.extra);
        return e.get ? e.get() : t.from;
    }
    const auto* tr = static_cast<const Transform*>(t.target);
    switch (t.kind) {
        case TweenKind::LocalPosition: return Vec4(tr->localPosition(), 0);
        case TweenKind::Position: return Vec4(tr->position(), 0);
        case TweenKind::LocalX: return Vec4(tr->localPosition().x);
        case TweenKind::LocalY: return Vec4(tr->localPosition().y);
        case TweenKind::LocalZ: return Vec4(tr->localPosition().z);
        case TweenKind::X: return Vec4(tr->position().x);
        case TweenKind::Y: return Vec4(tr->position().y);
        case TweenKind::Z: return Vec4(tr->position().z);
        case TweenKind::LocalScale: return Vec4(tr->localScale(), 0);
        case TweenKind::ScaleX: return Vec4(tr->localScale().x);
        case TweenKind::ScaleY: return Vec4(tr->localScale().y);
        case TweenKind::ScaleZ: return Vec4(tr->localScale().z);
        default: return t.from;
    }
}

void Tweens::Write(Tweener& t, const Vec4& v) {
    if (!IsTransformKind(t.kind)) {
        // A value tween without a setter writes nothing and serves as a plain timer.
        if (HasSetter(t)) CallSetter(t, v);
        return;
    }
    auto* tr = static_cast<Transform*>(t.target);
    // Single axes keep the other components, which other tweens or the game
    // may be moving at the same time.
    switch (t.kind) {
        case TweenKind::LocalPosition: tr->SetLocalPosition(Vec3(v)); break;
        case TweenKind::Position: tr->SetPosition(Vec3(v)); break;
        case TweenKind::LocalX:
        case TweenKind::LocalY:
        case TweenKind::LocalZ: {
            Vec3 p = tr->localPosition();
            // The kind's distance from LocalX is the component index, so LocalZ gives 2. X, Y and
            // Z must stay next to each other in the enum, here and in the two groups below.
            p[static_cast<int>(t.kind) - static_cast<int>(TweenKind::LocalX)] = v.x;
            tr->SetLocalPosition(p);
            break;
        }
        case TweenKind::X:
        case TweenKind::Y:
        case TweenKind::Z: {
            Vec3 p = tr->position();
            p[static_cast<int>(t.kind) - static_cast<int>(TweenKind::X)] = v.x;
            tr->SetPosition(p);
            break;
        }
        case TweenKind::LocalScale: tr->SetLocalScale(Vec3(v)); break;
        case TweenKind::ScaleX:
        case TweenKind::ScaleY:
        case TweenKind::ScaleZ: {
            Vec3 s = tr->localScale();
            s[static_cast<int>(t.kind) - static_cast<int>(TweenKind::ScaleX)] = v.x;
            tr->SetLocalScale(s);
            break;
        }
        default: break;
    }
}

void Tweens::MakeFrom(uint32_t id, uint32_t gen, const Vec4* start) {
    Tweener* t = Find(id, gen);
    if (!t || (t->flags & kDead)) return;
    // The target has to be looked up before Read or Write goes through its pointer.
    if ((t->flags & kWatch) && !detail::ObjectTable::Get().Lookup(t->slot, t->gen)) return;
    // The getter and setter called below are the game's code and may create tweens. Being busy
    // sends those to `incoming_`, so a tween already in `tweens_` does not move.
    Busy busy(*this);
    if (start) {
        t->from = *start;
    } else {
        // A tween with a known start swaps its ends: 0 to 10 becomes 10 to 0. Otherwise the
        // present value becomes the goal: at 3 with target 10, it runs from 10 to 3.
        const Vec4 current = (t->flags & kHasFrom) ? t->from : Read(*t);
        t = Find(id, gen);  // the getter may have created tweens, which can move a waiting one
        if (!t || (t->flags & kDead)) return;
        t->from = t->to;
        t->to = current;
    }
    t->flags |= kHasFrom;
    const Vec4 v = t->from;
    // Written now and not at the first step, so the target already shows the start value during a
    // delay.
    Write(*t, v);
}

// ---------------------------------------------------------------- update

void Tweens::Advance(Tweener& t, float dt) {
    if (t.flags & kDead) return;
    // Comes before anything that reads or writes the target, since a watched one can vanish
    // unannounced.
    if ((t.flags & kWatch) && !detail::ObjectTable::Get().Lookup(t.slot, t.gen)) {
        MarkDead(t);
        return;
    }
    // `d` is what remains of the step once the delay is used up: a delay of 0.1 with a step of
    // 0.25 moves the tween on by 0.15.
    float d = dt;
    if (t.delay > 0) {
        if (d < t.delay) {
            t.delay -= d;
            return;
        }
        d -= t.delay;
        t.delay = 0;
    }
    if (!(t.flags & kStarted)) {
        t.flags |= kStarted;
        // The start is read when the delay is over, so changes made to the target in the meantime
        // count.
        if (!(t.flags & kHasFrom)) {
            t.from = Read(t);
            if (t.flags & kDead) return;  // the getter killed it
        }
        // Only now is the remaining time known: the full duration less what this step is about to
        // use.
        if (t.slot && handles_[t.handle].channel) EndOverwritten(t, t.duration - d);
    }

    bool finished = false;
    bool backwards = false;
    float p = 1;
    // An instant tween finishes on its first step whatever its loop count, unless it is endless;
    // then it writes its target value again each update.
    if (t.duration <= 0) {
        finished = t.loops >= 0;
        // With Yoyo an even number of cycles ends back at the start: 2 loops give (2 - 1) & 1 = 1,
        // so `from` is written.
        backwards = t.loopType == LoopType::Yoyo && t.loops >= 0 && ((t.loops - 1) & 1);
    } else {
        t.elapsed += d;
        if (t.elapsed >= t.duration) {
            // One long step can cover several cycles. With duration 1, elapsed 2.5 and 3 loops
            // from cycle 0, 2 cycles are done, elapsed becomes 0.5 and cycle 2. Had it begun at
            // cycle 1, 2 >= 3 - 1 would finish it.
            const float cycles = std::floor(t.elapsed / t.duration);
            if (t.loops >= 0 && cycles >= static_cast<float>(t.loops) - static_cast<float>(t.cycle)) {
                finished = true;
                backwards = t.loopType == LoopType::Yoyo && ((t.loops - 1) & 1);
            } else {
                t.elapsed = std::fmod(t.elapsed, t.duration);
                // A counted tween needs the full number to know when to end. An endless one keeps
                // only odd or even, and reducing the count with fmod first keeps the cast in
                // range.
                if (t.loops >= 0)
                    t.cycle += static_cast<uint32_t>(cycles);
                else
                    t.cycle = (t.cycle + static_cast<uint32_t>(std::fmod(cycles, 2.f))) & 1u;
            }
        }
        if (!finished) {
            p = t.elapsed * t.invDuration;
            // Progress is mirrored before easing, so the way back retraces the same curve in
            // reverse.
            if (t.loopType == LoopType::Yoyo && (t.cycle & 1u)) p = 1 - p;
        }
    }

    Vec4 v;
    if (finished || t.duration <= 0) {
        // The ends are written exactly, whatever rounding the curve has.
        v = backwards ? t.from : t.to;
    } else {
        float e = EaseValue(t.ease, p, t.overshoot);
        // Cuts off the swing of the back curves beyond either end.
        if (t.flags & kClamped) e = std::clamp(e, 0.f, 1.f);
        v = t.from + (t.to - t.from) * e;
    }
    Write(t, v);
    if (!finished || (t.flags & kDead)) return;  // dead: the setter killed it
    // Marked dead first and the handler only queued: TweenStep runs it after the other tweens have
    // written their values. kPending is what a later kill clears to silence it.
    MarkDead(t);
    if (t.extra != kNone && ExtraAt(t.extra).done) {
        t.flags |= kPending;
        completed_.push_back(t.handle);
    }
}

[[gnu::always_inline]] inline void Tweens::StepOne(Tweener& t, float dt) {
    // The common case, kept short: a started tween that stays inside its
    // cycle this frame. Everything else goes the long way.
    const float elapsed = t.elapsed + dt;
    // One masked comparison checks that the tween has started and is not dead, clamped or watched.
    // The delay needs no test, since Advance zeroes it before setting kStarted. The duration test
    // catches both instant tweens and cycle ends.
    if ((t.flags & (kStarted | kDead | kClamped | kWatch)) != kStarted || elapsed >= t.duration) [[unlikely]] {
        Advance(t, dt);
        return;
    }
    t.elapsed = elapsed;
    float p = elapsed * t.invDuration;
    if (t.loopType == LoopType::Yoyo && (t.cycle & 1u)) [[unlikely]]
        p = 1 - p;
    // The library's default curve, which most tweens use, without the
    // jump through the curve table.
    const float e = t.ease == Ease::OutQuad ? p * (2 - p) : EaseValue(t.ease, p, t.overshoot);
    if (t.flags & kField) {
        *FieldOf(t) = t.from.x + (t.to.x - t.from.x) * e;
        return;
    }
    // Float setters get the single number and skip the four-component blend below.
    if (t.setFloat) {
        t.setFloat(SetterContext(t), t.from.x + (t.to.x - t.from.x) * e);
        return;
    }
    const Vec4 v = t.from + (t.to - t.from) * e;
    if (t.set)
        t.set(SetterContext(t), v);
    else if (t.kind == TweenKind::LocalPosition)
        static_cast<Transform*>(t.target)->SetLocalPosition(Vec3(v));
    else
        Write(t, v);
}

void Tweens::TweenStep(float dt) {
    if (stepping_) return;  // a handler stepping the library again would reorder everything
    stepping_ = true;
    Busy busy(*this);  // the pool stays put until the end of the update
    // Done before the loop, as no tween may move while the list is being stepped.
    Compact();
    // A bad step counts as no time, though tweens without a delay still start and write their
    // value.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    for (Tweener& t : tweens_) StepOne(t, dt);

    // Handlers run after every value of this update is written, in creation
    // order. Each one may kill tweens whose handler is still due; those stay
    // silent.
    for (size_t k = 0; k < completed_.size(); ++k) {
        Tweener& t = At(completed_[k]);
        // Cleared if an earlier handler, or a setter later in the same pass, killed this tween.
        if (!(t.flags & kPending)) continue;
        t.flags &= static_cast<uint8_t>(~kPending);
        // Moved out of the side block first, so the callable stays whole while it runs, even if it
        // sets a new handler through its own ref.
        TweenCallback fn = std::move(ExtraAt(t.extra).done);
        fn();
    }
    completed_.clear();
    // Can free the tweens that finished in this update, now that their handlers are done. Tweens
    // created meanwhile are still in `incoming_`, which is why Compact recounts the dead there.
    Compact();
    stepping_ = false;
}

void Tweens::OnComponentDestroyed(Component* c) { Kill(c); }

void Tweens::OnObjectDestroyed(GameObject* go) {
    Kill(go);
    // The transform is a target of its own, so tweens on it are not on the object's list.
    Kill(go->transform());
}

// ---------------------------------------------------------------- queries

int Tweens::Kill(const Object* target) {
    if (!target) return 0;
    const uint32_t slot = target->RefSlot();
    const uint32_t gen = target->RefGen();
    // The table grows when a tween is linked, so a slot beyond it has no tweens.
    if (slot >= firstOfSlot_.size()) return 0;
    int killed = 0;
    for (uint32_t id = firstOfSlot_[slot], next; id != kNone; id = next) {
        next = handles_[id].nextSame;
        Tweener& t = At(id);
        // The generation keeps tweens of a former object in this slot out. A dead tween matters
        // here only while its handler is due.
        if (t.gen == gen && (!(t.flags & kDead) || (t.flags & kPending))) {
            // A tween that has finished but still owes its handler is silenced without being
            // counted.
            if (!(t.flags & kDead)) ++killed;
            MarkDead(t);
        }
        // A dead tween with no handler due has nothing left to answer here.
        // Leaving it on the list until compaction made a target killed and
        // tweened again every few frames (the money label on each payment)
        // walk every tween it ever had.
        if ((t.flags & (kDead | kPending)) == kDead) {
            Unlink(id, slot);
            t.flags |= kUnlinked;
        }
    }
    return killed;
}

void Tweens::KillAll() {
    // Handlers still due are silenced too. The tweens stay in their lists until Compact removes
    // them.
    for (Tweener& t : tweens_) MarkDead(t);
    for (Tweener& t : incoming_) MarkDead(t);
}

bool Tweens::IsTweening(const Object* target) const {
    if (!target || target->RefSlot() >= firstOfSlot_.size()) return false;
    for (uint32_t id = firstOfSlot_[target->RefSlot()]; id != kNone; id = handles_[id].nextSame) {
        const Tweener& t = At(id);
        // Dead tweens can still be on the list, so finding an entry is not enough.
        if (t.gen == target->RefGen() && !(t.flags & kDead)) return true;
    }
    return false;
}

size_t Tweens::ActiveCount() const {
    size_t c = 0;
    for (const Tweener& t : tweens_)
        if (!(t.flags & kDead)) ++c;
    // Tweens created by setters and handlers wait here during an update and count as active
    // already.
    for (const Tweener& t : incoming_)
        if (!(t.flags & kDead)) ++c;
    return c;
}

void Tweens::SetCapacity(int tweeners, int sequences) {
    (void)sequences;
    if (tweeners <= 0) return;
    const auto n = static_cast<size_t>(tweeners);
    // The largest request is kept; a smaller one later does not lower it.
    wantedCapacity_ = std::max(wantedCapacity_, n);
    if (!busy_ && n > tweens_.capacity()) tweens_.reserve(n);  // never under a running setter
    if (n + 1 > handles_.capacity()) handles_.reserve(n + 1);
}

void Tweens::SetDefaultEase(Ease e, float overshoot) {
    // Create copies both values into each new tween, so tweens that already exist keep theirs.
    defaultEase_ = e;
    defaultOvershoot_ = overshoot;
}

// ---------------------------------------------------------------- short forms

namespace {
TweenRef OnTransform(TweenKind kind, Transform* t, const Vec4& to, float duration) {
    if (!t) return {};
    // Uses the pool of the engine that owns the transform, which need not be the current one.
    return t->gameObject()->engine().Get<Tweens>().AddTransform(kind, t, to, duration);
}
}  // namespace

TweenRef Tween::MoveLocal(Transform* t, const Vec3& to, float d) {
    return OnTransform(TweenKind::LocalPosition, t, Vec4(to, 0), d);
}
TweenRef Tween::Move(Transform* t, const Vec3& to, float d) {
    return OnTransform(TweenKind::Position, t, Vec4(to, 0), d);
}
TweenRef Tween::LocalMoveX(Transform* t, float to, float d) { return OnTransform(TweenKind::LocalX, t, Vec4(to), d); }
TweenRef Tween::LocalMoveY(Transform* t, float to, float d) { return OnTransform(TweenKind::LocalY, t, Vec4(to), d); }
TweenRef Tween::LocalMoveZ(Transform* t, float to, float d) { return OnTransform(TweenKind::LocalZ, t, Vec4(to), d); }
TweenRef Tween::MoveX(Transform* t, float to, float d) { return OnTransform(TweenKind::X, t, Vec4(to), d); }
TweenRef Tween::MoveY(Transform* t, float to, float d) { return OnTransform(TweenKind::Y, t, Vec4(to), d); }
TweenRef Tween::MoveZ(Transform* t, float to, float d) { return OnTransform(TweenKind::Z, t, Vec4(to), d); }
TweenRef Tween::Scale(Transform* t, float uniform, float d) {
    // The one number is spread over all three axes.
    return OnTransform(TweenKind::LocalScale, t, Vec4(Vec3(uniform), 0), d);
}
TweenRef Tween::Scale(Transform* t, const Vec3& to, float d) {
    return OnTransform(TweenKind::LocalScale, t, Vec4(to, 0), d);
}
TweenRef Tween::ScaleX(Transform* t, float to, float d) { return OnTransform(TweenKind::ScaleX, t, Vec4(to), d); }
TweenRef Tween::ScaleY(Transform* t, float to, float d) { return OnTransform(TweenKind::ScaleY, t, Vec4(to), d); }
TweenRef Tween::ScaleZ(Transform* t, float to, float d) { return OnTransform(TweenKind::ScaleZ, t, Vec4(to), d); }

int Tween::Kill(Transform* t) {
    if (!t) return 0;
    Tweens* tw = t->gameObject()->engine().TryGet<Tweens>();
    // Without a pool there is nothing to stop, so the count is 0.
    return tw ? tw->Kill(t) : 0;
}

int Tween::Kill(Object* target) {
    // A plain Object does not tell which engine it belongs to, so only the current engine's pool
    // is searched.
    Engine* e = Engine::CurrentOrNull();
    Tweens* tw = e ? e->TryGet<Tweens>() : nullptr;
    return tw ? tw->Kill(target) : 0;
}

}  // namespace eng
