#pragma once
// Multicast handler lists. A raise calls the handlers as they stood when the
// raise began; handlers added meanwhile wait for the next raise and removed
// ones still run this time. Member handlers are identified by (owner, method),
// so removing is by identity and removing an absent handler does nothing.
// A handler whose owner has been deleted is skipped and dropped.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/object.h"

namespace eng {

class EventBase {
public:
    virtual ~EventBase() = default;
    virtual size_t HandlerCount() const = 0;
};

template <class... Args>
class Event : public EventBase {
public:
    using Token = uint64_t;

    template <class C, class M>
    void Add(C* owner, M method) {
        static_assert(sizeof(M) <= 16, "member pointer too large");
        Handler h;
        h.owner.Set(owner);
        h.ownerRaw = owner;
        std::memcpy(h.key.data(), &method, sizeof(M));
        h.thunk = [](void* o, const unsigned char* key, Args... a) {
            M m;
            std::memcpy(&m, key, sizeof(M));
            (static_cast<C*>(o)->*m)(a...);
        };
        handlers_.push_back(std::move(h));
    }

    template <class C, class M>
    void Remove(C* owner, M method) {
        std::array<unsigned char, 16> key{};
        std::memcpy(key.data(), &method, sizeof(M));
        for (size_t i = 0; i < handlers_.size(); ++i) {
            const Handler& h = handlers_[i];
            if (!h.token && h.ownerRaw == owner && h.key == key) {
                handlers_.erase(handlers_.begin() + static_cast<long>(i));
                return;
            }
        }
    }

    // Free handlers (lambdas); optional owner makes the handler die with it.
    Token Add(std::function<void(Args...)> fn, const Object* owner = nullptr) {
        Handler h;
        h.token = ++nextToken_;
        h.fn = std::make_shared<std::function<void(Args...)>>(std::move(fn));
        if (owner) h.owner.Set(owner);
        h.hasOwner = owner != nullptr;
        handlers_.push_back(std::move(h));
        return h.token;
    }
    void Remove(Token t) {
        for (size_t i = 0; i < handlers_.size(); ++i)
            if (handlers_[i].token == t) {
                handlers_.erase(handlers_.begin() + static_cast<long>(i));
                return;
            }
    }

    bool HasHandlers() const { return !handlers_.empty(); }
    size_t HandlerCount() const override { return handlers_.size(); }
    void Clear() { handlers_.clear(); }

    void Raise(Args... args) {
        if (handlers_.empty()) return;
        // Snapshot without touching the heap for the common small case.
        constexpr size_t kInline = 16;
        const size_t n = handlers_.size();
        Snap inlineBuf[kInline];
        std::vector<Snap> heapBuf;
        Snap* snap = inlineBuf;
        if (n > kInline) {
            heapBuf.resize(n);
            snap = heapBuf.data();
        }
        bool dead = false;
        for (size_t i = 0; i < n; ++i) {
            const Handler& h = handlers_[i];
            snap[i].token = h.token;
            snap[i].owner = h.owner;
            snap[i].ownerRaw = h.ownerRaw;
            snap[i].needsOwner = h.token == 0 || h.hasOwner;
            snap[i].key = h.key;
            snap[i].thunk = h.thunk;
            snap[i].fn = h.fn;
        }
        // The snapshot shares ownership of lambda handlers, so removal during
        // the raise cannot free the callable that is running.
        for (size_t i = 0; i < n; ++i) {
            Snap& s = snap[i];
            if (s.needsOwner && !s.owner.GetObject()) {
                dead = true;
                continue;
            }
            if (s.token) {
                (*s.fn)(args...);
            } else {
                s.thunk(s.ownerRaw, s.key.data(), args...);
            }
        }
        if (dead) Prune();
    }

private:
    struct Handler {
        RefBase owner;
        void* ownerRaw = nullptr;
        std::array<unsigned char, 16> key{};
        void (*thunk)(void*, const unsigned char*, Args...) = nullptr;
        Token token = 0;
        bool hasOwner = false;
        std::shared_ptr<std::function<void(Args...)>> fn;
    };
    struct Snap {
        Token token = 0;
        RefBase owner;
        void* ownerRaw = nullptr;
        bool needsOwner = false;
        std::array<unsigned char, 16> key{};
        void (*thunk)(void*, const unsigned char*, Args...) = nullptr;
        std::shared_ptr<std::function<void(Args...)>> fn;
    };
    void Prune() {
        std::erase_if(handlers_, [](const Handler& h) {
            return (h.token == 0 || h.hasOwner) && !h.owner.GetObject();
        });
    }

    std::vector<Handler> handlers_;
    Token nextToken_ = 0;
};

}  // namespace eng
