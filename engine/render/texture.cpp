/*
 * Passes registering, loading and looking up textures by name to a single process-wide
 * ResourceTable, built on first use and so ready even for calls made during static initialization.
 */
#include "engine/render/texture.h"

#include "engine/render/resource_table.h"

namespace eng {

namespace {
ResourceTable<TextureData>& Table() {
    static ResourceTable<TextureData> t;
    return t;
}
}  // namespace

bool Textures::Register(const std::string& name, std::function<TextureData()> generator) {
    return Table().Register(name, std::move(generator));
}

const TextureData* Textures::Load(const std::string& name) { return Table().Load(name); }

bool Textures::Has(const std::string& name) { return Table().Has(name); }

}  // namespace eng
