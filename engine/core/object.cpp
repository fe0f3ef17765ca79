#include "engine/core/object.h"

namespace eng {
namespace detail {

ObjectTable& ObjectTable::Get() {
    static ObjectTable table;
    return table;
}

uint32_t ObjectTable::Acquire(Object* o, uint32_t& gen) {
    uint32_t idx;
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
    if (++s.gen == 0) s.gen = 1;
    s.nextFree = freeHead_;
    freeHead_ = idx;
    --live_;
}

}  // namespace detail

Object::Object() { slot_ = detail::ObjectTable::Get().Acquire(this, gen_); }
Object::~Object() { detail::ObjectTable::Get().Release(slot_); }

}  // namespace eng
