#pragma once
// Property values by id, kept in one small sorted array. A material or a
// block holds a handful of values and the lamps' tweens write some of them
// every frame: a tree node per value put each write a few pointer hops and
// cache misses away. The first few values live inside the owner itself, so
// a write touches the material's own lines and not a separate heap block as
// well (at a thousand houses that block was a cache miss per write); more
// values than that move to the heap, all together, still in one array.
// Reads in id order, like the tree did, so nothing that lists the values
// (the dump, the tests) sees a difference.
#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace eng {

template <class T, size_t kInline = 4>
class PropertyValues {
public:
    using value_type = std::pair<int, T>;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    PropertyValues() = default;
    PropertyValues(const PropertyValues& o) { *this = o; }
    PropertyValues& operator=(const PropertyValues& o) {
        if (this == &o) return *this;
        clear();
        if (o.spilled_) {
            heap_ = o.heap_;
            spilled_ = true;
        } else {
            std::copy(o.begin(), o.end(), local_.begin());
        }
        size_ = o.size_;
        return *this;
    }

    // The value under `id`, default-made and put in its place when absent.
    T& operator[](int id) {
        iterator it = LowerBound(id);
        if (it != end() && it->first == id) return it->second;
        const size_t at = static_cast<size_t>(it - begin());
        if (!spilled_ && size_ < kInline) {
            std::move_backward(local_.begin() + at, local_.begin() + size_, local_.begin() + size_ + 1);
            local_[at] = value_type(id, T());
            ++size_;
            return local_[at].second;
        }
        if (!spilled_) {
            heap_.reserve(kInline * 2);
            for (size_t i = 0; i < size_; ++i) heap_.push_back(std::move(local_[i]));
            for (auto& v : local_) v = value_type();
            spilled_ = true;
        }
        heap_.insert(heap_.begin() + static_cast<std::ptrdiff_t>(at), value_type(id, T()));
        size_ = heap_.size();
        return heap_[at].second;
    }
    iterator find(int id) {
        iterator it = LowerBound(id);
        return it != end() && it->first == id ? it : end();
    }
    const_iterator find(int id) const {
        const_iterator it = LowerBound(id);
        return it != end() && it->first == id ? it : end();
    }
    size_t count(int id) const { return find(id) != end() ? 1 : 0; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() {
        for (size_t i = 0; i < (spilled_ ? 0 : size_); ++i) local_[i] = value_type();
        heap_.clear();
        spilled_ = false;
        size_ = 0;
    }
    iterator begin() { return spilled_ ? heap_.data() : local_.data(); }
    iterator end() { return begin() + size_; }
    const_iterator begin() const { return spilled_ ? heap_.data() : local_.data(); }
    const_iterator end() const { return begin() + size_; }

private:
    // Few enough values that a forward scan beats a binary search.
    iterator LowerBound(int id) {
        return std::find_if(begin(), end(), [id](const value_type& v) { return v.first >= id; });
    }
    const_iterator LowerBound(int id) const {
        return std::find_if(begin(), end(), [id](const value_type& v) { return v.first >= id; });
    }
    size_t size_ = 0;
    bool spilled_ = false;
    std::array<value_type, kInline> local_{};
    std::vector<value_type> heap_;
};

}  // namespace eng
