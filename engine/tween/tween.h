#pragma once
// Tweens: values that move from a start to a target over time along an easing
// curve, advanced once per frame by the Tweens subsystem (Engine::Get<Tweens>).
//
//   Tween::Scale(icon, 0.55f, 0.05f).SetEase(Ease::OutCubic).From(1.f)
//       .OnComplete([icon] { Tween::Scale(icon, 1.f, 0.2f).SetEase(Ease::OutBack, 2); });
//
// Rules the game relies on:
// - A tween's start value is read when it starts (its first update after the
//   delay), unless From() gave one; From() writes the start value at once.
// - Tweens advance in the order they were created. In the update that writes
//   a tween's final value its completion handler runs, after every tween of
//   that update has been advanced (so handlers see the whole frame's values),
//   in creation order. Tweens created by handlers or setters first advance in
//   the next update.
// - A duration of 0 completes on the next update.
// - Killing never completes: a killed tween writes nothing more and never calls
//   back. Handlers and setters may create and kill tweens, themselves included.
// - A tween whose target has been deleted stops silently. Tweens go on while
//   their target is inactive.
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/tween/ease.h"
#include "engine/tween/inline_fn.h"

namespace eng {

enum class LoopType : uint8_t {
    Restart,  // every cycle runs from the start value to the target
    Yoyo,     // every other cycle runs back from the target to the start
};

// What a tween writes. Transform kinds write their transform directly; the
// value kinds hand the value to a setter.
enum class TweenKind : uint8_t {
    LocalPosition,
    Position,  // world position
    LocalX,
    LocalY,
    LocalZ,
    X,  // world axes
    Y,
    Z,
    LocalScale,
    ScaleX,
    ScaleY,
    ScaleZ,
    Float,
    Vec3Value,
    ColorValue,
};

// Values of every kind travel as a Vec4: x for the one-number kinds, xyz for
// positions and scales, rgba for colours.
using TweenSetter = InlineFn<void(const Vec4&)>;
// Plain numbers get a setter of their own: the value travels in a register
// rather than through memory, on the path most value tweens take each frame.
using TweenFloatSetter = InlineFn<void(float)>;
using TweenGetter = InlineFn<Vec4()>;
using TweenCallback = InlineFn<void()>;

class Tweens;

// A handle to one tween. Copyable and safe to keep: once the tween has
// completed or been killed, every setting is ignored and IsActive() is false.
class TweenRef {
public:
    TweenRef() = default;

    // Curve of the tween; the library's default (OutQuad unless changed)
    // otherwise. The overload sets the back curves' overshoot too.
    TweenRef& SetEase(Ease e);
    TweenRef& SetEase(Ease e, float overshoot);
    TweenRef& SetEaseOvershoot(float overshoot);
    // Waits this many seconds before it starts (and reads its start value).
    // Ignored once the tween has started.
    TweenRef& SetDelay(float seconds);
    // Number of cycles, -1 for endless (0 counts as 1). An endless tween never
    // completes.
    TweenRef& SetLoops(int cycles, LoopType type = LoopType::Restart);
    // Keeps an overshooting curve from carrying the value past its ends.
    TweenRef& SetClamped(bool clamped = true);
    // Runs backwards: from the target given at creation to the current value.
    // The given target is written at once.
    TweenRef& From();
    // Starts at `start`, written at once. A single number sets every component
    // (a uniform scale, an axis, a plain value).
    TweenRef& From(float start);
    TweenRef& From(const Vec3& start);
    TweenRef& From(const Vec4& start);  // also Color
    // Runs after the final value has been written (never for endless or killed
    // tweens). Replaces an earlier handler.
    template <class F>
    TweenRef& OnComplete(F&& fn);

    // This tween writes the whole of one value of its target (an alpha, a
    // tint), which every later tween of the same target and channel writes
    // over in the same update, with nothing reading it in between. When it
    // starts, the earlier tweens of that
    // channel that would finish no later than it, and have no completion
    // handler, can never be seen again: they end there, without completing.
    // A house's glow starts a ten-second fade on every packet, so without
    // this twenty of them ran at once, all but the newest written over.
    // Channel 0 is none. Ignored once the tween has started.
    TweenRef& Overwrites(uint8_t channel);

    // Stops the tween where it is, without completing it.
    void Kill();
    // Waiting for its delay or running.
    bool IsActive() const;
    explicit operator bool() const { return IsActive(); }

private:
    friend class Tweens;
    TweenRef(Tweens* owner, uint32_t id, uint32_t gen) : owner_(owner), id_(id), gen_(gen) {}
    void SetDone(TweenCallback fn);

    Tweens* owner_ = nullptr;
    uint32_t id_ = 0;
    uint32_t gen_ = 0;
};

class Tweens : public Subsystem {
public:
    static constexpr HookOrder kHookOrder = HookOrder::Tweens;
    Tweens();
    ~Tweens() override;
    Tweens(const Tweens&) = delete;
    Tweens& operator=(const Tweens&) = delete;

    void TweenStep(float dt) override;
    // Tweens of a deleted scene object, transform or component stop here.
    void OnComponentDestroyed(Component* c) override;
    void OnObjectDestroyed(GameObject* go) override;

    // The building blocks of the Tween helpers below and of the wrappers other
    // layers add (images, texts, materials). `to` uses the Vec4 convention of
    // TweenKind. A null transform gives an empty handle.
    TweenRef AddTransform(TweenKind kind, Transform* t, const Vec4& to, float duration);
    // A value tween whose start is read through `get` when it starts. Without
    // a getter the start is zero unless From() sets one. `target` identifies
    // the tween for Kill and ends it when deleted; it may be null.
    TweenRef AddValue(TweenKind kind, Object* target, TweenGetter get, TweenSetter set, const Vec4& to,
                      float duration);
    // A value tween with a known start.
    TweenRef AddValue(TweenKind kind, Object* target, const Vec4& from, const Vec4& to, float duration,
                      TweenSetter set);
    // A plain number (TweenKind::Float), with a known start or one read
    // through `get` when it starts.
    TweenRef AddFloat(Object* target, float from, float to, float duration, TweenFloatSetter set);
    TweenRef AddFloat(Object* target, TweenGetter get, TweenFloatSetter set, float to, float duration);
    // A plain number stored straight into `field`, which must belong to
    // `target` (a member of it, or storage it owns and keeps): the tween ends
    // when the target is deleted, so it never writes to freed memory. Without
    // a target or a field the handle is empty.
    TweenRef AddFloatField(Object* target, float* field, float from, float to, float duration);

    // Kills every tween of `target` without completing it; returns how many.
    int Kill(const Object* target);
    void KillAll();
    bool IsTweening(const Object* target) const;
    // Tweens waiting or running.
    size_t ActiveCount() const;

    // Pre-sizes the pool so that this many tweens run without growing it.
    // Never shrinks. There are no sequences here; their count is accepted so
    // that callers written for a library with sequences keep working.
    void SetCapacity(int tweeners, int sequences);
    size_t capacity() const { return tweens_.capacity(); }

    void SetDefaultEase(Ease e, float overshoot = kDefaultOvershoot);
    Ease defaultEase() const { return defaultEase_; }
    float defaultOvershoot() const { return defaultOvershoot_; }

private:
    friend class TweenRef;
    static constexpr uint32_t kNone = 0xffffffffu;
    static constexpr uint32_t kInIncoming = 0x80000000u;  // Handle::pos bit: waiting in incoming_

    enum Flag : uint8_t {
        kStarted = 1,    // start value known, delay over
        kHasFrom = 2,    // start value given, never read
        kDead = 4,       // completed or killed: writes nothing more
        kPending = 8,    // final value written, handler still to run
        kClamped = 16,
        kWatch = 32,     // target outside the engine's destroy steps: look it up every update
        kField = 64,     // value written straight to the float* in setBytes
        kUnlinked = 128, // off its target slot's list already (dead, no handler due)
    };

    // One entry per tween, in creation order, plain values (compaction copies
    // them); a running tween reads the first 128 bytes in a frame. The
    // setter's room takes a pointer and two colours (a tint from one colour
    // to another): a capture in the side block was a cache miss per tween
    // and frame, the largest single cost of a big stage's lamps.
    static constexpr size_t kSetterBytes = 40;
    struct Tweener {
        float elapsed = 0;  // time in the current cycle
        float duration = 0;
        float invDuration = 0;
        uint8_t flags = 0;
        TweenKind kind = TweenKind::Float;
        Ease ease = Ease::OutQuad;
        LoopType loopType = LoopType::Restart;
        float overshoot = kDefaultOvershoot;
        uint32_t cycle = 0;  // endless tweens keep only its parity
        // Alive while the tween is: a deleted target kills its tweens first
        // (or, with kWatch, is looked up before use).
        Object* target = nullptr;
        // Value kinds: the setter, called on setContext, or on setBytes when
        // setContext is null (a small plain capture, kept here to save a
        // cache miss per tween and frame).
        TweenSetter::Invoker set = nullptr;
        TweenFloatSetter::Invoker setFloat = nullptr;  // instead of `set` for plain numbers
        void* setContext = nullptr;
        Vec4 from{0};
        Vec4 to{0};
        alignas(8) unsigned char setBytes[kSetterBytes] = {};
        uint32_t slot = 0;  // target identity (ObjectTable), 0 for none
        uint32_t gen = 0;
        float delay = 0;    // left to wait
        int32_t loops = 1;  // cycles; -1 endless
        uint32_t handle = 0;
        uint32_t extra = kNone;  // getter, handler and large setters, when any
    };
    struct Extra {
        TweenSetter set;
        TweenFloatSetter setFloat;
        TweenGetter get;
        TweenCallback done;
        uint32_t nextFree = kNone;
    };
    struct Handle {
        uint32_t pos = 0;
        uint32_t gen = 1;
        uint32_t nextFree = kNone;
        uint32_t prevSame = kNone;  // the other tweens of the same target slot
        uint32_t nextSame = kNone;
        uint8_t channel = 0;  // see TweenRef::Overwrites
    };
    // Extras live in fixed blocks so a setter or getter running from a block
    // stays put while it creates tweens.
    static constexpr uint32_t kBlockShift = 8;
    static constexpr uint32_t kBlockSize = 1u << kBlockShift;

    // While user code runs from inside the library (setters, getters,
    // handlers), new tweens wait in incoming_, so the pool never moves under
    // a running setter; they join the pool, in order, when the library is
    // done.
    struct Busy {
        explicit Busy(Tweens& t) : tweens(t) { ++tweens.busy_; }
        ~Busy() {
            if (--tweens.busy_ == 0) tweens.Merge();
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
        Tweens& tweens;
    };

    TweenRef Create(TweenKind kind, Object* target, bool watch, const Vec4& to, float duration);
    bool DestroyedThroughThisEngine(const Object* o);
    Tweener& At(uint32_t id) {
        const uint32_t p = handles_[id].pos;
        return (p & kInIncoming) ? incoming_[p & ~kInIncoming] : tweens_[p];
    }
    const Tweener& At(uint32_t id) const {
        const uint32_t p = handles_[id].pos;
        return (p & kInIncoming) ? incoming_[p & ~kInIncoming] : tweens_[p];
    }
    Tweener* Find(uint32_t id, uint32_t gen) {
        return id != 0 && id < handles_.size() && handles_[id].gen == gen ? &At(id) : nullptr;
    }
    const Tweener* Find(uint32_t id, uint32_t gen) const {
        return id != 0 && id < handles_.size() && handles_[id].gen == gen ? &At(id) : nullptr;
    }
    Extra& ExtraAt(uint32_t i) { return blocks_[i >> kBlockShift][i & (kBlockSize - 1)]; }
    Extra& ExtraOf(Tweener& t);
    // Reads or writes the tween's value; value kinds run user code.
    Vec4 Read(Tweener& t);
    void Write(Tweener& t, const Vec4& v);
    // Everything but a running tween that stays inside its cycle.
    void Advance(Tweener& t, float dt);
    void StepOne(Tweener& t, float dt);
    void MarkDead(Tweener& t);
    // At the start of `t`, which has `left` seconds to run after this update.
    void EndOverwritten(const Tweener& t, float left);
    void Release(Tweener& t);
    void Compact();
    void Merge();
    void Link(uint32_t id, uint32_t slot);
    void Unlink(uint32_t id, uint32_t slot);
    void MakeFrom(uint32_t id, uint32_t gen, const Vec4* start);
    void SetSetter(Tweener& t, TweenSetter&& set);
    void SetSetter(Tweener& t, TweenFloatSetter&& set);
    static void* SetterContext(Tweener& t) { return t.setContext ? t.setContext : static_cast<void*>(t.setBytes); }
    static float*& FieldOf(Tweener& t) { return *reinterpret_cast<float**>(t.setBytes); }
    static void CallSetter(Tweener& t, const Vec4& v) {
        if (t.flags & kField)
            *FieldOf(t) = v.x;
        else if (t.setFloat)
            t.setFloat(SetterContext(t), v.x);
        else
            t.set(SetterContext(t), v);
    }
    static bool HasSetter(const Tweener& t) { return t.set || t.setFloat || (t.flags & kField); }

    std::vector<Tweener> tweens_;
    std::vector<Tweener> incoming_;
    std::vector<Handle> handles_ = std::vector<Handle>(1);  // 0: the empty handle
    uint32_t freeHandle_ = kNone;
    std::vector<uint32_t> firstOfSlot_;  // per target slot: its newest tween's handle
    std::vector<std::unique_ptr<Extra[]>> blocks_;
    uint32_t extraCount_ = 0;
    uint32_t freeExtra_ = kNone;
    std::vector<uint32_t> completed_;  // handles whose handler is due
    size_t deadCount_ = 0;
    size_t wantedCapacity_ = 0;
    int busy_ = 0;
    bool stepping_ = false;
    Ease defaultEase_ = Ease::OutQuad;
    float defaultOvershoot_ = kDefaultOvershoot;
};

// The game's short forms. Transform tweens go to the transform's own engine;
// the others to the current engine.
struct Tween {
    static TweenRef MoveLocal(Transform* t, const Vec3& to, float duration);
    static TweenRef Move(Transform* t, const Vec3& worldTo, float duration);
    static TweenRef LocalMoveX(Transform* t, float to, float duration);
    static TweenRef LocalMoveY(Transform* t, float to, float duration);
    static TweenRef LocalMoveZ(Transform* t, float to, float duration);
    static TweenRef MoveX(Transform* t, float worldTo, float duration);
    static TweenRef MoveY(Transform* t, float worldTo, float duration);
    static TweenRef MoveZ(Transform* t, float worldTo, float duration);
    // Local scale.
    static TweenRef Scale(Transform* t, float uniform, float duration);
    static TweenRef Scale(Transform* t, const Vec3& to, float duration);
    static TweenRef ScaleX(Transform* t, float to, float duration);
    static TweenRef ScaleY(Transform* t, float to, float duration);
    static TweenRef ScaleZ(Transform* t, float to, float duration);

    // A plain number from `from` to `to`, handed to `set(float)` every update.
    template <class Set>
    static TweenRef Float(Object* target, float from, float to, float duration, Set&& set) {
        return Current().AddFloat(target, from, to, duration, FloatSetter(std::forward<Set>(set)));
    }
    // A plain number written straight into a field of the target (an alpha,
    // a material value): the cheapest value tween, with no setter to call.
    // The field must belong to the target; see Tweens::AddFloatField.
    static TweenRef FloatField(Object* target, float* field, float from, float to, float duration) {
        return Current().AddFloatField(target, field, from, to, duration);
    }
    // Values read through `get()` when the tween starts, written through `set`.
    template <class Get, class Set>
    static TweenRef FloatOf(Object* target, Get&& get, Set&& set, float to, float duration) {
        return Current().AddFloat(target, Getter<float>(std::forward<Get>(get)), FloatSetter(std::forward<Set>(set)),
                                  to, duration);
    }
    template <class Get, class Set>
    static TweenRef Vec3Of(Object* target, Get&& get, Set&& set, const Vec3& to, float duration) {
        return Current().AddValue(TweenKind::Vec3Value, target, Getter<Vec3>(std::forward<Get>(get)),
                                  Setter<Vec3>(std::forward<Set>(set)), Vec4(to, 0), duration);
    }
    template <class Get, class Set>
    static TweenRef ColorOf(Object* target, Get&& get, Set&& set, const Color& to, float duration) {
        return Current().AddValue(TweenKind::ColorValue, target, Getter<Color>(std::forward<Get>(get)),
                                  Setter<Color>(std::forward<Set>(set)), to, duration);
    }
    // Only the alpha of a colour (a fade), read and written as one number.
    template <class Get, class Set>
    static TweenRef FadeOf(Object* target, Get&& getAlpha, Set&& setAlpha, float to, float duration) {
        return FloatOf(target, std::forward<Get>(getAlpha), std::forward<Set>(setAlpha), to, duration);
    }

    // Adapters from a typed setter or getter to the Vec4 the pool carries.
    template <class T>
    static T FromVec4(const Vec4& v) {
        if constexpr (std::is_same_v<T, float>) {
            return v.x;
        } else if constexpr (std::is_same_v<T, Vec3>) {
            return Vec3(v);
        } else {
            return v;
        }
    }
    template <class T>
    static Vec4 ToVec4(const T& v) {
        if constexpr (std::is_same_v<T, float>) {
            return Vec4(v, 0, 0, 0);
        } else if constexpr (std::is_same_v<T, Vec3>) {
            return Vec4(v, 0);
        } else {
            return v;
        }
    }
    template <class T, class Set>
    static TweenSetter Setter(Set&& set) {
        using D = std::decay_t<Set>;
        // A setter that can be called as const stays const, so the pool may
        // keep a small one as plain bytes beside the tween.
        if constexpr (std::is_invocable_v<const D&, T>) {
            return TweenSetter([s = std::forward<Set>(set)](const Vec4& v) { s(FromVec4<T>(v)); });
        } else {
            return TweenSetter([s = std::forward<Set>(set)](const Vec4& v) mutable { s(FromVec4<T>(v)); });
        }
    }
    template <class Set>
    static TweenFloatSetter FloatSetter(Set&& set) {
        using D = std::decay_t<Set>;
        if constexpr (std::is_invocable_v<const D&, float>) {
            return TweenFloatSetter([s = std::forward<Set>(set)](float v) { s(v); });
        } else {
            return TweenFloatSetter([s = std::forward<Set>(set)](float v) mutable { s(v); });
        }
    }
    template <class T, class Get>
    static TweenGetter Getter(Get&& get) {
        return TweenGetter([g = std::forward<Get>(get)]() mutable { return ToVec4<T>(T(g())); });
    }

    // Kills every tween of the target without completing it.
    static int Kill(Transform* t);
    static int Kill(Object* target);

private:
    static Tweens& Current() { return Engine::Current().Get<Tweens>(); }
};

template <class F>
TweenRef& TweenRef::OnComplete(F&& fn) {
    SetDone(TweenCallback(std::forward<F>(fn)));
    return *this;
}

}  // namespace eng
