#pragma once
// A move-only callable that keeps small captures in place, so setting a
// completion handler or a setter on a pooled tween does not touch the heap.
// Larger callables still work; they are boxed on the heap.
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace eng {

namespace detail {
template <class>
inline constexpr bool kIsStdFunction = false;
template <class S>
inline constexpr bool kIsStdFunction<std::function<S>> = true;
}  // namespace detail

template <class Sig, size_t Size = 48>
class InlineFn;

template <class R, class... A, size_t Size>
class InlineFn<R(A...), Size> {
public:
    InlineFn() = default;
    InlineFn(std::nullptr_t) {}

    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, InlineFn> && std::is_invocable_r_v<R, D&, A...>>>
    InlineFn(F&& f) {
        // An empty function pointer or std::function stays empty rather than
        // failing when called.
        if constexpr (std::is_pointer_v<D> || detail::kIsStdFunction<D>) {
            if (!f) return;
        }
        if constexpr (kFitsInline<D>) {
            ::new (static_cast<void*>(buf_)) D(std::forward<F>(f));
            if constexpr (std::is_trivially_copyable_v<D> && std::is_trivially_destructible_v<D> &&
                          std::is_invocable_r_v<R, const D&, A...>) {
                plainSize_ = static_cast<unsigned char>(sizeof(D));
            }
            call_ = [](void* p, A... a) -> R { return (*static_cast<D*>(p))(std::forward<A>(a)...); };
            ops_ = [](Op op, void* self, void* other) {
                D* d = static_cast<D*>(self);
                if (op == Op::MoveTo) ::new (other) D(std::move(*d));
                d->~D();
            };
        } else {
            *reinterpret_cast<D**>(buf_) = new D(std::forward<F>(f));
            call_ = [](void* p, A... a) -> R { return (**static_cast<D**>(p))(std::forward<A>(a)...); };
            ops_ = [](Op op, void* self, void* other) {
                D** d = static_cast<D**>(self);
                if (op == Op::MoveTo) {
                    *static_cast<D**>(other) = *d;
                } else {
                    delete *d;
                }
            };
        }
    }

    InlineFn(InlineFn&& o) noexcept { TakeFrom(o); }
    InlineFn& operator=(InlineFn&& o) noexcept {
        if (this != &o) {
            Reset();
            TakeFrom(o);
        }
        return *this;
    }
    InlineFn(const InlineFn&) = delete;
    InlineFn& operator=(const InlineFn&) = delete;
    ~InlineFn() { Reset(); }

    void Reset() {
        if (ops_) ops_(Op::Destroy, buf_, nullptr);
        ops_ = nullptr;
        call_ = nullptr;
        plainSize_ = 0;
    }
    explicit operator bool() const { return call_ != nullptr; }
    R operator()(A... a) { return call_(buf_, std::forward<A>(a)...); }

    // For callers that keep the call in their own hot data: invoker(context(),
    // args...) is a call of this function, valid while it stays where it is.
    using Invoker = R (*)(void*, A...);
    Invoker invoker() const { return call_; }
    void* context() { return buf_; }
    // Size of a stored callable that is plain bytes (trivially copyable and
    // destructible, callable as const), which may then be copied out with
    // memcpy and called on any copy through invoker(); 0 for any other.
    size_t plainSize() const { return plainSize_; }

private:
    enum class Op { MoveTo, Destroy };
    template <class D>
    static constexpr bool kFitsInline = sizeof(D) <= Size && alignof(D) <= alignof(std::max_align_t) &&
                                        std::is_nothrow_move_constructible_v<D>;

    void TakeFrom(InlineFn& o) {
        if (o.ops_) o.ops_(Op::MoveTo, o.buf_, buf_);
        call_ = o.call_;
        ops_ = o.ops_;
        plainSize_ = o.plainSize_;
        o.call_ = nullptr;
        o.ops_ = nullptr;
        o.plainSize_ = 0;
    }

    alignas(std::max_align_t) unsigned char buf_[Size];
    R (*call_)(void*, A...) = nullptr;
    void (*ops_)(Op, void*, void*) = nullptr;
    unsigned char plainSize_ = 0;
};

}  // namespace eng
