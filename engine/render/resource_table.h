#pragma once
// A process-wide table of resources made in code and found by name: each
// one is made by its generator on first load and then never changes or
// moves, so callers may keep the pointer for the life of the process. The
// first registration of a name wins. Meshes (mesh.h) and texture pictures
// (texture.h) are kept in one each.
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace eng {

template <class T>
class ResourceTable {
public:
    bool Register(const std::string& name, std::function<T()> generator) {
        if (!generator) return false;
        auto [it, added] = entries_.try_emplace(name);
        if (added) it->second.generator = std::move(generator);
        return added;
    }
    bool Register(const std::string& name, T made) {
        auto [it, added] = entries_.try_emplace(name);
        if (added) it->second.made = std::make_unique<T>(std::move(made));
        return added;
    }
    // `key`, when given, is pointed at the table's own copy of the name,
    // which lives as long as the table: a caller can keep it beside the
    // pointer and compare names instead of searching again.
    const T* Load(const std::string& name, const std::string** key = nullptr) {
        auto it = entries_.find(name);
        if (it == entries_.end()) return nullptr;
        if (key) *key = &it->first;
        Entry& e = it->second;
        if (!e.made) {
            e.made = std::make_unique<T>(e.generator());
            e.generator = nullptr;
        }
        return e.made.get();
    }
    bool Has(const std::string& name) const { return entries_.count(name) != 0; }

private:
    struct Entry {
        std::function<T()> generator;
        std::unique_ptr<T> made;
    };
    std::map<std::string, Entry> entries_;
};

}  // namespace eng
