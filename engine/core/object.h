#pragma once
// Identity of everything that lives in a scene, and the weak reference that
// every non-owner holds. A Ref reads as none once its target has been deleted
// (at the end of the frame that destroyed it), without anyone clearing it.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace eng {

class Object;

namespace detail {
struct Slot {
    Object* obj = nullptr;
    uint32_t gen = 1;
    uint32_t nextFree = 0;
};

// Slots are recycled with a new generation, so a stale Ref never aliases a
// newer object and looking one up costs two loads.
class ObjectTable {
public:
    static ObjectTable& Get();
    uint32_t Acquire(Object* o, uint32_t& gen);
    void Release(uint32_t slot);
    Object* Lookup(uint32_t slot, uint32_t gen) const {
        return slot < slots_.size() && slots_[slot].gen == gen ? slots_[slot].obj : nullptr;
    }
    size_t Live() const { return live_; }

private:
    std::vector<Slot> slots_ = std::vector<Slot>(1);
    uint32_t freeHead_ = 0;
    size_t live_ = 0;
};
}  // namespace detail

class Object {
public:
    Object();
    virtual ~Object();

    // Objects come from per-size free lists: a packet cloned and destroyed
    // every few frames then reuses the blocks of the one before it instead of
    // going to the heap. Freed blocks stay in the lists for the rest of the
    // run. Address-sanitizer builds use the plain heap, so a dangling pointer
    // to a destroyed object is still reported there.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    static void* operator new(std::size_t size, std::align_val_t a) { return ::operator new(size, a); }
    // Unsized: clang only declares the sized global forms with -fsized-deallocation.
    static void operator delete(void* p, std::align_val_t a) noexcept { ::operator delete(p, a); }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    uint32_t RefSlot() const { return slot_; }
    uint32_t RefGen() const { return gen_; }

private:
    uint32_t slot_;
    uint32_t gen_ = 0;
};

class RefBase {
public:
    RefBase() = default;
    explicit RefBase(const Object* o) { Set(o); }
    Object* GetObject() const { return slot_ ? detail::ObjectTable::Get().Lookup(slot_, gen_) : nullptr; }
    void Set(const Object* o) {
        slot_ = o ? o->RefSlot() : 0;
        gen_ = o ? o->RefGen() : 0;
    }
    void Reset() { slot_ = gen_ = 0; }
    bool SameTarget(const RefBase& o) const { return slot_ == o.slot_ && gen_ == o.gen_; }
    // True when the reference was set to something (alive or not).
    bool WasSet() const { return slot_ != 0; }

protected:
    uint32_t slot_ = 0;
    uint32_t gen_ = 0;
};

template <class T>
class Ref : public RefBase {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const T* p) : RefBase(p) {}
    T* get() const { return static_cast<T*>(GetObject()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }
    Ref& operator=(const T* p) {
        Set(p);
        return *this;
    }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
};

}  // namespace eng
