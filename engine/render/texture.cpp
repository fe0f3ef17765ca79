#include "engine/render/texture.h"

#include <map>
#include <memory>

namespace eng {

namespace {
struct Entry {
    std::function<TextureData()> generator;
    std::unique_ptr<TextureData> data;
};
std::map<std::string, Entry>& Table() {
    static std::map<std::string, Entry> t;
    return t;
}
}  // namespace

bool Textures::Register(const std::string& name, std::function<TextureData()> generator) {
    if (!generator) return false;
    auto [it, added] = Table().try_emplace(name);
    if (added) it->second.generator = std::move(generator);
    return added;
}

const TextureData* Textures::Load(const std::string& name) {
    auto& t = Table();
    auto it = t.find(name);
    if (it == t.end()) return nullptr;
    Entry& e = it->second;
    if (!e.data) {
        e.data = std::make_unique<TextureData>(e.generator());
        e.generator = nullptr;
    }
    return e.data.get();
}

bool Textures::Has(const std::string& name) { return Table().count(name) != 0; }

}  // namespace eng
