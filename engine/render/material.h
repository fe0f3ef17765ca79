#pragma once
// Materials, per-renderer property blocks and the registry of named
// materials that scene files refer to.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/engine.h"
#include "engine/render/shader.h"

namespace eng {

class Renderer;

// A shader plus property values. A property the material never set reads as
// its shader's default; one the shader does not declare reads as zero (or
// no texture). Changing the shader keeps the render queue and every value.
class Material : public Object {
public:
    explicit Material(const Shader* shader = nullptr);
    // An independent copy: same shader, queue and values, nothing shared.
    Material(const Material& other);
    Material& operator=(const Material&) = delete;
    void CopyPropertiesFrom(const Material& other);

    std::string name;
    int renderQueue = RenderQueue::Geometry;

    const Shader* shader() const { return shader_; }
    void SetShader(const Shader* s) { shader_ = s; }

    // Set on this material or declared by its shader.
    bool HasProperty(int id) const;
    bool HasProperty(const std::string& n) const { return HasProperty(Shader::PropertyToID(n)); }
    bool HasFloat(int id) const;
    bool HasColor(int id) const;
    bool HasTexture(int id) const;

    float GetFloat(int id) const;
    Color GetColor(int id) const;
    std::string GetTexture(int id) const;
    void SetFloat(int id, float v) { floats_[id] = v; }
    void SetColor(int id, const Color& c) { colors_[id] = c; }
    void SetTexture(int id, const std::string& texture) { textures_[id] = texture; }

    float GetFloat(const std::string& n) const { return GetFloat(Shader::PropertyToID(n)); }
    Color GetColor(const std::string& n) const { return GetColor(Shader::PropertyToID(n)); }
    std::string GetTexture(const std::string& n) const { return GetTexture(Shader::PropertyToID(n)); }
    void SetFloat(const std::string& n, float v) { SetFloat(Shader::PropertyToID(n), v); }
    void SetColor(const std::string& n, const Color& c) { SetColor(Shader::PropertyToID(n), c); }
    void SetTexture(const std::string& n, const std::string& t) { SetTexture(Shader::PropertyToID(n), t); }

    // Values set on this material (not the shader's defaults), by id.
    const PropertyValues<float>& floats() const { return floats_; }
    const PropertyValues<Color>& colors() const { return colors_; }
    const PropertyValues<std::string, 2>& textures() const { return textures_; }

    // The renderer this is the own instance of, or none for a shared one.
    Renderer* owner() const { return owner_; }

private:
    friend class Renderer;
    const ShaderProperty* Declared(int id, PropertyKind k) const;
    const Shader* shader_ = nullptr;
    PropertyValues<float> floats_;
    PropertyValues<Color> colors_;
    PropertyValues<std::string, 2> textures_;
    Renderer* owner_ = nullptr;
};

// Values one renderer draws with in place of its material's, without making
// a material of its own.
class MaterialPropertyBlock {
public:
    void SetFloat(int id, float v) { floats_[id] = v; }
    void SetColor(int id, const Color& c) { colors_[id] = c; }
    void SetFloat(const std::string& n, float v) { SetFloat(Shader::PropertyToID(n), v); }
    void SetColor(const std::string& n, const Color& c) { SetColor(Shader::PropertyToID(n), c); }
    bool HasFloat(int id) const { return floats_.count(id) != 0; }
    bool HasColor(int id) const { return colors_.count(id) != 0; }
    float GetFloat(int id) const;  // 0 when absent
    Color GetColor(int id) const;  // transparent black when absent
    float GetFloat(const std::string& n) const { return GetFloat(Shader::PropertyToID(n)); }
    Color GetColor(const std::string& n) const { return GetColor(Shader::PropertyToID(n)); }
    bool isEmpty() const { return floats_.empty() && colors_.empty(); }
    void Clear() {
        floats_.clear();
        colors_.clear();
    }
    const PropertyValues<float>& floats() const { return floats_; }
    const PropertyValues<Color>& colors() const { return colors_; }

private:
    PropertyValues<float> floats_;
    PropertyValues<Color> colors_;
};

// Named materials of one engine, shared by every renderer that names them.
// Scene files refer to them by name ("material": "toon-house"); code or a
// JSON file defines them:
//
//   {"materials": {"toon-house": {"shader": "Shader Graphs/Toon-v5",
//                                 "renderQueue": 2450,
//                                 "properties": {"_tint": [1, 0.9, 0.8, 1],
//                                                "_exposure": 1.2,
//                                                "_tex": "white"}}}}
//
// "renderQueue" defaults to the shader's. A property value is a number
// (float), [r, g, b] or [r, g, b, a] (colour) or a string (texture), and
// must match a property the shader declares.
class Materials : public Subsystem {
public:
    // The material under `name`; a new one on `shader` when there is none.
    Material* Define(const std::string& name, const Shader* shader);
    Material* Find(const std::string& name) const;
    // Drops a named material; renderers that used it read none.
    bool Remove(const std::string& name);
    std::vector<std::string> Names() const;

    // All or nothing: on any error nothing changes and `errors` holds lines
    // "file: /json/pointer: what was expected". Existing names are updated in
    // place, so renderers keep them.
    bool Load(const nlohmann::ordered_json& doc, const std::string& file, std::vector<std::string>& errors);
    bool LoadFile(const std::string& path, std::vector<std::string>& errors);

private:
    std::map<std::string, std::unique_ptr<Material>> byName_;
};

// Destroys a material at once: a renderer's own instance is dropped by that
// renderer, a named material leaves the current engine's registry. References
// to it read none afterwards. A material owned elsewhere is left alone.
void DestroyMaterial(Material* m);

}  // namespace eng
