#pragma once
// Shaders found by name, interned property ids, and the global shader values
// every material of the running engine sees.
//
// Shaders are immutable descriptions shared by the whole process: a name, the
// render queue a new material starts with, the kind of drawing the GPU side
// does with it and the properties it reads (with the value a material shows
// when it never set one). The GPU backend maps each kind to its programs.
#include <map>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/render/property_values.h"

namespace eng {

// Textures are addressed by asset name; "" means no texture.
struct Texture {
    static constexpr const char* white = "white";
};

// One process-wide table of interned names. Ids start at 1 and never change
// for the life of the process, so they can be computed once and cached.
int InternName(const std::string& name);
const std::string& InternedName(int id);  // "" for an id never handed out

enum class PropertyKind { Float, Color, Texture };

struct ShaderProperty {
    int id = 0;
    PropertyKind kind = PropertyKind::Float;
    float floatValue = 0;
    Color colorValue{0, 0, 0, 0};
    std::string textureValue;
};

// What the GPU side does with a shader.
enum class ShaderKind { Toon, ToonTransparent, Lit, Line, Particle, UI };

// Queues a new material starts in.
namespace RenderQueue {
inline constexpr int Geometry = 2000;
inline constexpr int Transparent = 3000;
inline constexpr int Overlay = 4000;
}  // namespace RenderQueue

class Shader {
public:
    std::string name;
    ShaderKind kind = ShaderKind::Lit;
    int renderQueue = RenderQueue::Geometry;
    std::vector<ShaderProperty> properties;

    const ShaderProperty* FindProperty(int id) const;

    // The shader registered under `name`, or none. Pointers stay valid for
    // the life of the process.
    static const Shader* Find(const std::string& name);
    // Adds a shader; a name that is already taken keeps its first
    // definition (materials hold pointers to it) and that one is returned.
    static const Shader* Register(Shader shader);
    static std::vector<const Shader*> All();

    static int PropertyToID(const std::string& name) { return InternName(name); }
    static const std::string& IDToProperty(int id) { return InternedName(id); }

    // Global values of the current engine; the last writer wins and they
    // survive scene loads.
    static void SetGlobalFloat(int id, float value);
    static void SetGlobalFloat(const std::string& name, float value) { SetGlobalFloat(PropertyToID(name), value); }
    static void SetGlobalColor(int id, const Color& value);
    static void SetGlobalColor(const std::string& name, const Color& value) { SetGlobalColor(PropertyToID(name), value); }
    static float GetGlobalFloat(int id);  // 0 when never set
    static float GetGlobalFloat(const std::string& name) { return GetGlobalFloat(PropertyToID(name)); }
    static Color GetGlobalColor(int id);  // transparent black when never set
    static Color GetGlobalColor(const std::string& name) { return GetGlobalColor(PropertyToID(name)); }
};

// Names of the built-in shaders.
namespace ShaderNames {
inline constexpr const char* Toon = "Shader Graphs/Toon-v5";
inline constexpr const char* ToonTransparent = "Shader Graphs/Toon-v5-Transparent";
inline constexpr const char* Lit = "Universal Render Pipeline/Lit";
inline constexpr const char* Line = "Lines/Default";
inline constexpr const char* Particle = "Particles/Default";
inline constexpr const char* UI = "UI/Default";
}  // namespace ShaderNames

// The global shader values of one engine.
class ShaderGlobals : public Subsystem {
public:
    void SetFloat(int id, float v) { floats_[id] = v; }
    void SetColor(int id, const Color& c) { colors_[id] = c; }
    bool HasFloat(int id) const { return floats_.count(id) != 0; }
    bool HasColor(int id) const { return colors_.count(id) != 0; }
    float GetFloat(int id) const;
    Color GetColor(int id) const;
    const PropertyValues<float>& floats() const { return floats_; }
    const PropertyValues<Color>& colors() const { return colors_; }

private:
    PropertyValues<float> floats_;
    PropertyValues<Color> colors_;
};

}  // namespace eng
