/*
 * Keeps two process-wide tables, one that turns property names into small integer ids and one that
 * owns the shaders by name, and forwards global float and color values to the current engine. Both
 * tables are function-local statics built on first use. Building the shader table interns the
 * built-in property names, so the name table comes to life while the shader table is still under
 * construction. The global setters and getters go through Engine::Current(), whereas the two
 * tables need no engine.
 */
#include "engine/render/shader.h"

#include <memory>
#include <unordered_map>

namespace eng {

namespace {
// Both members grow together: the id stored in `ids` is the index of the same string in `names`.
struct NameTable {
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> names = std::vector<std::string>(1);  // id 0 is no name
};
NameTable& Names() {
    static NameTable t;
    return t;
}

// Each helper fills the value that matches its kind and leaves the others zero or empty.
ShaderProperty F(const char* n, float v) { return {InternName(n), PropertyKind::Float, v, {0, 0, 0, 0}, {}}; }
ShaderProperty C(const char* n, Color v) { return {InternName(n), PropertyKind::Color, 0, v, {}}; }
ShaderProperty T(const char* n) { return {InternName(n), PropertyKind::Texture, 0, {0, 0, 0, 0}, Texture::white}; }

std::vector<ShaderProperty> ToonProperties() {
    const Color white{1, 1, 1, 1};
    return {C("_tint", white),          T("_tex"),
            C("_alphaOverride", {0, 0, 0, 0}), F("_exposure", 1),
            F("_alpha", 1),             F("_pulse", 0),
            C("_pulseColor", white),    C("_outlineColor", {0, 0, 0, 1}),
            F("_outlineThickness", 0),  F("_outlineAlpha", 1)};
}

struct ShaderTable {
    std::map<std::string, std::unique_ptr<Shader>> byName;
    ShaderTable() {
        const Color white{1, 1, 1, 1};
        // Each shader sits behind its own unique_ptr, so its address holds while the map grows.
        auto add = [&](const char* name, ShaderKind kind, int queue, std::vector<ShaderProperty> props) {
            auto s = std::make_unique<Shader>();
            s->name = name;
            s->kind = kind;
            s->renderQueue = queue;
            s->properties = std::move(props);
            byName[name] = std::move(s);
        };
        add(ShaderNames::Toon, ShaderKind::Toon, RenderQueue::Geometry, ToonProperties());
        add(ShaderNames::ToonTransparent, ShaderKind::ToonTransparent, RenderQueue::Transparent, ToonProperties());
        add(ShaderNames::Lit, ShaderKind::Lit, RenderQueue::Geometry,
            {C("_BaseColor", white), T("_BaseMap"), C("_EmissionColor", {0, 0, 0, 1})});
        add(ShaderNames::Line, ShaderKind::Line, RenderQueue::Transparent, {C("_BaseColor", white), T("_BaseMap")});
        add(ShaderNames::Particle, ShaderKind::Particle, RenderQueue::Transparent,
            {C("_BaseColor", white), T("_BaseMap")});
        add(ShaderNames::UI, ShaderKind::UI, RenderQueue::Transparent, {C("_Color", white), T("_MainTex")});
    }
};
ShaderTable& Shaders() {
    static ShaderTable t;
    return t;
}
}  // namespace

int InternName(const std::string& name) {
    NameTable& t = Names();
    // The candidate id is the current size of `names`, so the first name gets 1 because slot 0 is
    // already filled. For a known name nothing is inserted and the candidate is dropped.
    auto [it, added] = t.ids.try_emplace(name, static_cast<int>(t.names.size()));
    if (added) t.names.push_back(name);
    return it->second;
}

const std::string& InternedName(int id) {
    const NameTable& t = Names();
    // Zero, negative ids and ids past the end share the empty string in slot 0.
    return id > 0 && static_cast<size_t>(id) < t.names.size() ? t.names[static_cast<size_t>(id)] : t.names[0];
}

const ShaderProperty* Shader::FindProperty(int id) const {
    for (const ShaderProperty& p : properties)
        if (p.id == id) return &p;
    return nullptr;
}

const Shader* Shader::Find(const std::string& name) {
    auto& t = Shaders().byName;
    auto it = t.find(name);
    return it == t.end() ? nullptr : it->second.get();
}

const Shader* Shader::Register(Shader shader) {
    auto& t = Shaders().byName;
    auto it = t.find(shader.name);
    if (it != t.end()) return it->second.get();
    // The key is copied first because the right side of the assignment is evaluated before the
    // left: by the time t[...] ran, shader.name would have been moved from.
    std::string key = shader.name;
    return (t[key] = std::make_unique<Shader>(std::move(shader))).get();
}

std::vector<const Shader*> Shader::All() {
    std::vector<const Shader*> out;
    // The map is ordered, so the list comes out sorted by name, not in order of registration.
    for (auto& [n, s] : Shaders().byName) out.push_back(s.get());
    return out;
}

void Shader::SetGlobalFloat(int id, float value) { Engine::Current().Get<ShaderGlobals>().SetFloat(id, value); }
void Shader::SetGlobalColor(int id, const Color& value) { Engine::Current().Get<ShaderGlobals>().SetColor(id, value); }
float Shader::GetGlobalFloat(int id) { return Engine::Current().Get<ShaderGlobals>().GetFloat(id); }
Color Shader::GetGlobalColor(int id) { return Engine::Current().Get<ShaderGlobals>().GetColor(id); }

float ShaderGlobals::GetFloat(int id) const {
    auto it = floats_.find(id);
    return it == floats_.end() ? 0.0f : it->second;
}

Color ShaderGlobals::GetColor(int id) const {
    auto it = colors_.find(id);
    return it == colors_.end() ? Color(0, 0, 0, 0) : it->second;
}

}  // namespace eng
