#pragma once
// Multicast handler lists. A raise calls the handlers as they stood when the
// raise began; handlers added meanwhile wait for the next raise and removed
// ones still run this time. Member handlers are identified by (owner, method),
// so removing is by identity and removing an absent handler does nothing.
// A handler whose owner has been deleted is skipped and dropped.
//
// A long list (an upgrade button heard by a thousand houses, every one of
// which stops listening when the stage goes) keeps an index of its handlers
// by identity, and a removed handler leaves a gap that is closed, in order,
// once the gaps are half the list: a removal costs the same at any length
// instead of a search and an erase of the whole list each.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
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

    Event() = default;
    // A copy has the same handlers (its own index, no gaps).
    Event(const Event& o) : EventBase(o), nextToken_(o.nextToken_) { CopyLive(o); }
    Event& operator=(const Event& o) {
        if (this != &o) {
            Clear();
            nextToken_ = o.nextToken_;
            CopyLive(o);
        }
        return *this;
    }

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
        Push(std::move(h));
    }

    template <class C, class M>
    void Remove(C* owner, M method) {
        Id id{owner, {}, 0};
        std::memcpy(id.key.data(), &method, sizeof(M));
        RemoveFirst(id);
    }

    // Free handlers (lambdas); optional owner makes the handler die with it.
    Token Add(std::function<void(Args...)> fn, const Object* owner = nullptr) {
        Handler h;
        h.token = ++nextToken_;
        h.fn = std::make_shared<std::function<void(Args...)>>(std::move(fn));
        if (owner) h.owner.Set(owner);
        h.hasOwner = owner != nullptr;
        const Token t = h.token;
        Push(std::move(h));
        return t;
    }
    void Remove(Token t) { RemoveFirst(Id{nullptr, {}, t}); }

    bool HasHandlers() const { return handlers_.size() > gaps_; }
    size_t HandlerCount() const override { return handlers_.size() - gaps_; }
    void Clear() {
        handlers_.clear();
        gaps_ = 0;
        index_.reset();
    }

    void Raise(Args... args) {
        if (!HasHandlers()) return;
        // Snapshot without touching the heap for the common small case.
        constexpr size_t kInline = 16;
        const size_t n = HandlerCount();
        Snap inlineBuf[kInline];
        std::vector<Snap> heapBuf;
        Snap* snap = inlineBuf;
        if (n > kInline) {
            heapBuf.resize(n);
            snap = heapBuf.data();
        }
        bool dead = false;
        size_t taken = 0;
        for (const Handler& h : handlers_) {
            if (h.gap) continue;
            Snap& s = snap[taken++];
            s.token = h.token;
            s.owner = h.owner;
            s.ownerRaw = h.ownerRaw;
            s.needsOwner = h.token == 0 || h.hasOwner;
            s.key = h.key;
            s.thunk = h.thunk;
            s.fn = h.fn;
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
        bool gap = false;  // removed; the list closes up later
        std::shared_ptr<std::function<void(Args...)>> fn;
    };
    // What a removal names: (owner, method) for a member handler, the token
    // for a free one.
    struct Id {
        const void* owner = nullptr;
        std::array<unsigned char, 16> key{};
        Token token = 0;
        bool operator==(const Id&) const = default;
    };
    struct IdHash {
        size_t operator()(const Id& id) const {
            uint64_t k[2];
            std::memcpy(k, id.key.data(), sizeof k);
            uint64_t h = reinterpret_cast<uintptr_t>(id.owner) * 0x9E3779B97F4A7C15ull;
            h ^= (k[0] + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2));
            h ^= (k[1] + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2));
            h ^= (id.token + 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2));
            return static_cast<size_t>(h);
        }
    };
    // Where the first live handler of an identity sits, and how many it has.
    struct Slot {
        size_t first = 0;
        size_t count = 0;
    };
    using Index = std::unordered_map<Id, Slot, IdHash>;
    // Lists this long or longer are indexed; shorter ones are searched.
    static constexpr size_t kIndexFrom = 32;

    static Id IdOf(const Handler& h) { return h.token ? Id{nullptr, {}, h.token} : Id{h.ownerRaw, h.key, 0}; }

    void Push(Handler&& h) {
        handlers_.push_back(std::move(h));
        if (index_) {
            Slot& s = (*index_)[IdOf(handlers_.back())];
            if (s.count++ == 0) s.first = handlers_.size() - 1;
        } else if (HandlerCount() >= kIndexFrom) {
            Reindex();
        }
    }

    void RemoveFirst(const Id& id) {
        if (!index_) {
            // Short lists erase at once, as they always have.
            for (size_t i = 0; i < handlers_.size(); ++i)
                if (IdOf(handlers_[i]) == id) {
                    handlers_.erase(handlers_.begin() + static_cast<long>(i));
                    return;
                }
            return;
        }
        auto it = index_->find(id);
        if (it == index_->end()) return;
        Slot& s = it->second;
        const size_t at = s.first;
        Handler& h = handlers_[at];
        h.gap = true;
        // What an erase would have let go of goes now (a lambda's captures).
        h.fn.reset();
        h.owner = RefBase();
        ++gaps_;
        if (--s.count == 0) {
            index_->erase(it);
        } else {
            // The same handler added twice: the next one is now the first.
            for (size_t i = at + 1; i < handlers_.size(); ++i)
                if (!handlers_[i].gap && IdOf(handlers_[i]) == id) {
                    s.first = i;
                    break;
                }
        }
        if (gaps_ * 2 > handlers_.size()) CloseGaps();
    }

    void CloseGaps() {
        std::erase_if(handlers_, [](const Handler& h) { return h.gap; });
        gaps_ = 0;
        Reindex();
    }

    void Reindex() {
        if (HandlerCount() < kIndexFrom) {
            index_.reset();
            if (gaps_) CloseGaps();
            return;
        }
        if (!index_) index_ = std::make_unique<Index>();
        index_->clear();
        index_->reserve(handlers_.size());
        for (size_t i = 0; i < handlers_.size(); ++i) {
            if (handlers_[i].gap) continue;
            Slot& s = (*index_)[IdOf(handlers_[i])];
            if (s.count++ == 0) s.first = i;
        }
    }

    void CopyLive(const Event& o) {
        handlers_.reserve(o.HandlerCount());
        for (const Handler& h : o.handlers_)
            if (!h.gap) handlers_.push_back(h);
        Reindex();
    }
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
            return h.gap || ((h.token == 0 || h.hasOwner) && !h.owner.GetObject());
        });
        gaps_ = 0;
        if (index_) Reindex();
    }

    std::vector<Handler> handlers_;
    size_t gaps_ = 0;
    std::unique_ptr<Index> index_;  // only for lists of kIndexFrom or more
    Token nextToken_ = 0;
};

}  // namespace eng
