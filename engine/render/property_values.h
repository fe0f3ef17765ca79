#pragma once
// Property values by id, kept in one small sorted array. A material or a
// block holds a handful of values and the lamps' tweens write some of them
// every frame: a tree node per value put each write a few pointer hops and
// cache misses away, while a scan of a few contiguous pairs is one line.
// Reads in id order, like the tree did, so nothing that lists the values
// (the dump, the tests) sees a difference.
#include <algorithm>
#include <utility>
#include <vector>

namespace eng {

template <class T>
class PropertyValues {
public:
    using value_type = std::pair<int, T>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    // The value under `id`, default-made and put in its place when absent.
    T& operator[](int id) {
        auto it = LowerBound(id);
        if (it == items_.end() || it->first != id) it = items_.insert(it, value_type(id, T()));
        return it->second;
    }
    iterator find(int id) {
        auto it = LowerBound(id);
        return it != items_.end() && it->first == id ? it : items_.end();
    }
    const_iterator find(int id) const {
        auto it = LowerBound(id);
        return it != items_.end() && it->first == id ? it : items_.end();
    }
    size_t count(int id) const { return find(id) != end() ? 1 : 0; }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    // Few enough values that a forward scan beats a binary search.
    iterator LowerBound(int id) {
        return std::find_if(items_.begin(), items_.end(), [id](const value_type& v) { return v.first >= id; });
    }
    const_iterator LowerBound(int id) const {
        return std::find_if(items_.begin(), items_.end(), [id](const value_type& v) { return v.first >= id; });
    }
    std::vector<value_type> items_;
};

}  // namespace eng
