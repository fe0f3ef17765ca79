/*
 * Gives each Object its memory and its identity. Operator new pops a block from the free list for
 * its size and operator delete pushes it back, while the constructor and destructor take and
 * return a slot in the ObjectTable. The slot number and generation kept in the object are what a
 * Ref copies and later looks up.
 */
#include "engine/core/object.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define ENG_OBJECT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENG_OBJECT_POOL 0
#endif
#endif
#ifndef ENG_OBJECT_POOL
#define ENG_OBJECT_POOL 1
#endif

namespace eng {

#if ENG_OBJECT_POOL
namespace {
// Blocks in steps of 16 bytes up to 1 KiB; bigger objects are rare (whole
// managers) and go to the heap. Objects live on the main thread only.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kMaxPooled = 1024;
constexpr std::size_t kClasses = kMaxPooled / kGrain;
constexpr std::size_t kChunkBytes = 16 * 1024;

// The link is written into the free block itself, so the lists need no memory of their own.
struct FreeBlock {
    FreeBlock* next;
};

// Indexed by block size in grains; entry 0 stays unused because size 0 goes to the heap.
FreeBlock* gFree[kClasses + 1] = {};

// Rounds up: 40 bytes give 55 / 16 = 3, a 48-byte block.
std::size_t ClassOf(std::size_t size) { return (size + kGrain - 1) / kGrain; }

void Refill(std::size_t cls) {
    const std::size_t block = cls * kGrain;
    const std::size_t count = kChunkBytes / block > 0 ? kChunkBytes / block : 1;
    auto* chunk = static_cast<unsigned char*>(::operator new(block * count));
    // Pushed from the last block down, so the lowest address is handed out first.
    for (std::size_t i = count; i-- > 0;) {
        auto* b = reinterpret_cast<FreeBlock*>(chunk + i * block);
        b->next = gFree[cls];
        gFree[cls] = b;
    }
}
}  // namespace

void* Object::operator new(std::size_t size) {
    if (size == 0 || size > kMaxPooled) return ::operator new(size);
    const std::size_t cls = ClassOf(size);
    if (!gFree[cls]) Refill(cls);
    FreeBlock* b = gFree[cls];
    gFree[cls] = b->next;
    return b;
}

void Object::operator delete(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (size == 0 || size > kMaxPooled) {
        ::operator delete(p);
        return;
    }
    // Must give the same class as operator new did, so size has to be the full size of the deleted
    // object; the virtual destructor provides that.
    const std::size_t cls = ClassOf(size);
    auto* b = static_cast<FreeBlock*>(p);
    b->next = gFree[cls];
    gFree[cls] = b;
}
#else
void* Object::operator new(std::size_t size) { return ::operator new(size); }
void Object::operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
#endif
namespace detail {

ObjectTable& ObjectTable::Get() {
    static ObjectTable table;
    return table;
}

uint32_t ObjectTable::Acquire(Object* o, uint32_t& gen) {
    uint32_t idx;
    // Slot 0 is never handed out: 0 means an empty free list here and an unset reference in
    // RefBase.
    if (freeHead_) {
        idx = freeHead_;
        freeHead_ = slots_[idx].nextFree;
    } else {
        idx = static_cast<uint32_t>(slots_.size());
        slots_.push_back({});
    }
    slots_[idx].obj = o;
    gen = slots_[idx].gen;
    ++live_;
    return idx;
}

void ObjectTable::Release(uint32_t idx) {
    Slot& s = slots_[idx];
    s.obj = nullptr;
    // The new generation makes old references to this slot fail their lookup; 0 is skipped when
    // the counter wraps.
    if (++s.gen == 0) s.gen = 1;
    s.nextFree = freeHead_;
    freeHead_ = idx;
    --live_;
}

}  // namespace detail

Object::Object() { slot_ = detail::ObjectTable::Get().Acquire(this, gen_); }
// Runs after the derived destructors, so references to the object still resolve while those
// execute.
Object::~Object() { detail::ObjectTable::Get().Release(slot_); }

}  // namespace eng
