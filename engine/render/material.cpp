/*
 * Stores material values by property id on top of a shader's defaults, and keeps the registry of
 * named materials that JSON files fill. A read takes the material's own value, then the default
 * the shader declares for that kind, then zero or an empty name. LoadFile reads and parses the
 * text and passes it to Load, which builds materials aside and commits them only if no error was
 * added. The registry owns its materials, so a pointer from Define or Find lasts until the entry
 * is removed.
 */
#include "engine/render/material.h"

#include <algorithm>
#include <utility>

#include "engine/io/json_depth.h"
#include "engine/io/read_file.h"
#include "engine/io/scene_json.h"

#include <nlohmann/json.hpp>

#include "engine/render/renderer.h"

namespace eng {

// ---------------------------------------------------------------- Material
Material::Material(const Shader* shader) : shader_(shader) {
    // Without a shader the name stays empty and the queue stays at Geometry.
    if (shader) {
        name = shader->name;
        renderQueue = shader->renderQueue;
    }
}

// The Object base starts afresh and owner_ stays null, so a copy of a renderer's own instance does
// not belong to that renderer.
Material::Material(const Material& other) : Object() {
    name = other.name;
    CopyPropertiesFrom(other);
}

// Replaces the value sets, not merges them: a value set here but absent in `other` is gone. The
// name and owner_ are left as they were.
void Material::CopyPropertiesFrom(const Material& other) {
    shader_ = other.shader_;
    renderQueue = other.renderQueue;
    floats_ = other.floats_;
    colors_ = other.colors_;
    textures_ = other.textures_;
}

const ShaderProperty* Material::Declared(int id, PropertyKind k) const {
    const ShaderProperty* p = shader_ ? shader_->FindProperty(id) : nullptr;
    // A property declared as another kind counts as undeclared, so GetFloat on a colour property
    // gives 0.
    return p && p->kind == k ? p : nullptr;
}

bool Material::HasProperty(int id) const {
    return floats_.count(id) || colors_.count(id) || textures_.count(id) || (shader_ && shader_->FindProperty(id));
}
bool Material::HasFloat(int id) const { return floats_.count(id) || Declared(id, PropertyKind::Float); }
bool Material::HasColor(int id) const { return colors_.count(id) || Declared(id, PropertyKind::Color); }
bool Material::HasTexture(int id) const { return textures_.count(id) || Declared(id, PropertyKind::Texture); }

float Material::GetFloat(int id) const {
    // A value set here wins even if the current shader does not declare it, which lets values
    // outlast SetShader.
    if (auto it = floats_.find(id); it != floats_.end()) return it->second;
    const ShaderProperty* p = Declared(id, PropertyKind::Float);
    return p ? p->floatValue : 0.0f;
}

Color Material::GetColor(int id) const {
    if (auto it = colors_.find(id); it != colors_.end()) return it->second;
    const ShaderProperty* p = Declared(id, PropertyKind::Color);
    return p ? p->colorValue : Color(0, 0, 0, 0);
}

std::string Material::GetTexture(int id) const {
    if (auto it = textures_.find(id); it != textures_.end()) return it->second;
    const ShaderProperty* p = Declared(id, PropertyKind::Texture);
    return p ? p->textureValue : std::string();
}

// ---------------------------------------------------------------- blocks
float MaterialPropertyBlock::GetFloat(int id) const {
    // A block has no shader to ask for a default. An absent value looks like a stored 0 here;
    // HasFloat tells them apart.
    auto it = floats_.find(id);
    return it == floats_.end() ? 0.0f : it->second;
}

Color MaterialPropertyBlock::GetColor(int id) const {
    auto it = colors_.find(id);
    return it == colors_.end() ? Color(0, 0, 0, 0) : it->second;
}

// ---------------------------------------------------------------- registry
Material* Materials::Define(const std::string& name, const Shader* shader) {
    // The lookup inserts an empty slot for a new name, filled just below. For a known name
    // `shader` is ignored and the material keeps its own.
    auto& slot = byName_[name];
    if (!slot) {
        slot = std::make_unique<Material>(shader);
        // Replaces the shader's name set by the constructor: DestroyMaterial finds the entry by
        // this name.
        slot->name = name;
    }
    return slot.get();
}

Material* Materials::Find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

bool Materials::Remove(const std::string& name) { return byName_.erase(name) != 0; }

std::vector<std::string> Materials::Names() const {
    std::vector<std::string> out;
    for (auto& [n, m] : byName_) out.push_back(n);
    return out;
}

namespace {
std::string PointerToken(const std::string& s) {
    std::string out;
    for (char c : s) {
        // JSON Pointer escapes, one character at a time so that a "~" just written is not escaped
        // again: "a/b~c" becomes "a~1b~0c".
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

const char* KindName(PropertyKind k) {
    switch (k) {
        case PropertyKind::Float: return "a number";
        case PropertyKind::Color: return "a colour [r, g, b] or [r, g, b, a]";
        case PropertyKind::Texture: return "a texture name";
    }
    return "";
}

// A file's members in name order, as the registry has always read them
// (errors are reported, and property ids handed out, in that order), not in
// the order the file happens to list them.
std::vector<std::pair<const std::string*, const nlohmann::ordered_json*>> ByName(const nlohmann::ordered_json& object) {
    // The pointers reach into `object`, so the result is usable only while that document lives
    // unchanged.
    std::vector<std::pair<const std::string*, const nlohmann::ordered_json*>> out;
    for (auto it = object.begin(); it != object.end(); ++it) out.emplace_back(&it.key(), &it.value());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    return out;
}

bool ReadColor(const nlohmann::ordered_json& v, Color& out) {
    if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return false;
    // Alpha starts at 1 for the three-number form: [1, 0.9, 0.8] reads as (1, 0.9, 0.8, 1). On
    // failure `out` may be partly filled, so use it only after true.
    out = Color(0, 0, 0, 1);
    for (size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number()) return false;
        out[static_cast<int>(i)] = v[i].get<float>();
    }
    return true;
}
}  // namespace

bool Materials::Load(const nlohmann::ordered_json& doc, const std::string& file, std::vector<std::string>& errors) {
    // `errors` may already hold lines from earlier loads; only growth past this count makes the
    // load fail.
    const size_t before = errors.size();
    auto fail = [&](const std::string& ptr, const std::string& what) { errors.push_back(file + ": " + ptr + ": " + what); };
    // The order of the tests matters: indexing a const document by a key it lacks is undefined, so
    // contains comes first.
    if (!doc.is_object() || !doc.contains("materials") || !doc["materials"].is_object()) {
        fail("/materials", "expected an object of named materials");
        return false;
    }
    // Everything is checked into a staging list first, so a bad file
    // changes nothing.
    std::vector<std::pair<std::string, std::unique_ptr<Material>>> staged;
    for (const auto& [namePtr, defPtr] : ByName(doc["materials"])) {
        const std::string& name = *namePtr;
        const nlohmann::ordered_json& def = *defPtr;
        const std::string at = "/materials/" + PointerToken(name);
        if (!def.is_object()) {
            fail(at, "expected an object");
            continue;
        }
        for (const auto& member : ByName(def)) {
            const std::string& key = *member.first;
            // An unknown field does not end the checks, so one load can report several mistakes in
            // a definition.
            if (key != "shader" && key != "renderQueue" && key != "properties")
                fail(at + "/" + PointerToken(key), "unknown field");
        }
        const Shader* shader = nullptr;
        if (!def.contains("shader") || !def["shader"].is_string()) {
            fail(at + "/shader", "expected a shader name");
            // Properties can only be checked against a shader, so the definition is given up here
            // and the next one is read.
            continue;
        }
        shader = Shader::Find(def["shader"].get<std::string>());
        if (!shader) {
            fail(at + "/shader", "unknown shader \"" + def["shader"].get<std::string>() + "\"");
            continue;
        }
        auto m = std::make_unique<Material>(shader);
        m->name = name;
        if (def.contains("renderQueue")) {
            const auto& q = def["renderQueue"];
            // When the field is absent the queue the constructor took from the shader stands.
            if (!q.is_number_integer()) fail(at + "/renderQueue", "expected an integer");
            else m->renderQueue = q.get<int>();
        }
        if (def.contains("properties")) {
            const auto& props = def["properties"];
            if (!props.is_object()) {
                fail(at + "/properties", "expected an object");
            } else {
                for (const auto& [pnamePtr, vPtr] : ByName(props)) {
                    const std::string& pname = *pnamePtr;
                    const nlohmann::ordered_json& v = *vPtr;
                    const std::string pat = at + "/properties/" + PointerToken(pname);
                    const int id = Shader::PropertyToID(pname);
                    const ShaderProperty* p = shader->FindProperty(id);
                    if (!p) {
                        fail(pat, "the shader \"" + shader->name + "\" has no such property");
                        continue;
                    }
                    Color c;
                    // Value and declared kind must agree; any mismatch falls through to the error.
                    // An integer such as 1 passes as a float.
                    if (p->kind == PropertyKind::Float && v.is_number()) m->SetFloat(id, v.get<float>());
                    else if (p->kind == PropertyKind::Color && ReadColor(v, c)) m->SetColor(id, c);
                    else if (p->kind == PropertyKind::Texture && v.is_string()) m->SetTexture(id, v.get<std::string>());
                    else fail(pat, std::string("expected ") + KindName(p->kind) + ", got " + v.dump());
                }
            }
        }
        // A definition with errors may be staged too; the count check below discards the whole
        // list.
        staged.emplace_back(name, std::move(m));
    }
    if (errors.size() != before) return false;
    for (auto& [name, m] : staged) {
        if (Material* existing = Find(name)) {
            // Values set from code since the last load are dropped here unless the file repeats
            // them. Materials the file does not name are untouched.
            existing->CopyPropertiesFrom(*m);  // renderers keep pointing at it
        } else {
            byName_[name] = std::move(m);
        }
    }
    return true;
}

bool Materials::LoadFile(const std::string& path, std::vector<std::string>& errors) {
    std::string text;
    if (!io::ReadFile(path, text)) {
        errors.push_back(path + ": cannot be read");
        return false;
    }
    // The parser recurses once per level: refuse absurd nesting before it.
    if (io::JsonDepth(text) > io::kMaxJsonDepth) {
        errors.push_back(path + ": nested more than " + std::to_string(io::kMaxJsonDepth) + " levels deep");
        return false;
    }
    nlohmann::ordered_json doc;
    if (!io::ParseJson(text, doc)) {
        errors.push_back(path + ": not valid JSON");
        return false;
    }
    const size_t slash = path.find_last_of('/');
    // Load's messages carry the bare file name: "data/ui/a.json" becomes "a.json", and a path
    // without a slash is used whole.
    return Load(doc, slash == std::string::npos ? path : path.substr(slash + 1), errors);
}

void DestroyMaterial(Material* m) {
    if (!m) return;
    // Ownership is tested before the registry, because the owning renderer has to drop its
    // instance itself.
    if (Renderer* r = m->owner()) {
        r->DestroyOwnMaterial();
        return;
    }
    if (Engine* e = Engine::CurrentOrNull()) {
        Materials& reg = e->Get<Materials>();
        // The pointers are compared because a copy carries its source's name: destroying the copy
        // must not remove the registered original.
        if (reg.Find(m->name) == m) reg.Remove(m->name);
    }
}

}  // namespace eng
