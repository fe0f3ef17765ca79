#pragma once
// The vertex formats the GL programs read, and the one way a vertex array
// is pointed at them. Every program has its inputs at the same slots
// (Program binds the names before linking), so a buffer laid out for one
// slot set feeds any program that reads those inputs.
#include <cstddef>
#include <initializer_list>

#include "engine/render/gl/gl.h"

namespace eng::gl {

// The input slots, under the names the GLSL uses (shaders.h).
enum Attrib : GLuint { kPosition = 0, kNormal = 1, kUv = 2, kColor = 3, kStyle = 4 };
// A mesh instance's own inputs, one record per instance (MeshInstance):
// the model matrix takes four slots from kModel, the normal matrix three.
// kModel shares its slot with the UI's kStyle: no program reads both.
enum InstanceAttrib : GLuint {
    kModel = 4,
    kNormalMatrix = 8,
    kTint = 11,
    kMask = 12,
    kPulseColor = 13,
    kParams = 14,
    kOutline = 15
};

struct VertexAttrib {
    Attrib slot;
    GLint components;
    size_t offset = 0;  // bytes into a vertex
    GLenum type = GL_FLOAT;
    GLboolean normalized = GL_FALSE;  // integers read as 0..1
};

// Enables `attribs` on the bound vertex array, read from the buffer bound to
// GL_ARRAY_BUFFER with `stride` bytes per vertex (0: packed tightly).
inline void SetVertexLayout(GLsizei stride, std::initializer_list<VertexAttrib> attribs) {
    for (const VertexAttrib& a : attribs) {
        glEnableVertexAttribArray(a.slot);
        glVertexAttribPointer(a.slot, a.components, a.type, a.normalized, stride,
                              reinterpret_cast<const void*>(a.offset));
    }
}

// What one drawn mesh carries of its renderer, so that renderers of the same
// mesh, material and state draw in one instanced call. The toon program
// reads tint, mask (`_alphaOverride`) and pulse colour; the lit one its base
// colour in `tint` and its emission in `mask`. params: exposure, alpha,
// pulse, outline push-out (0 for the body).
struct MeshInstance {
    float model[16];
    float normal[9];
    float tint[4], mask[4], pulseColor[4], params[4], outline[4];
    // On the bound vertex array, from the buffer bound to GL_ARRAY_BUFFER.
    static void SetLayout() {
        constexpr GLsizei stride = sizeof(MeshInstance);
        auto at = [](GLuint slot, GLint n, size_t offset) {
            glEnableVertexAttribArray(slot);
            glVertexAttribPointer(slot, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
            glVertexAttribDivisor(slot, 1);
        };
        for (GLuint c = 0; c < 4; ++c) at(kModel + c, 4, offsetof(MeshInstance, model) + c * 4 * sizeof(float));
        for (GLuint c = 0; c < 3; ++c) at(kNormalMatrix + c, 3, offsetof(MeshInstance, normal) + c * 3 * sizeof(float));
        at(kTint, 4, offsetof(MeshInstance, tint));
        at(kMask, 4, offsetof(MeshInstance, mask));
        at(kPulseColor, 4, offsetof(MeshInstance, pulseColor));
        at(kParams, 4, offsetof(MeshInstance, params));
        at(kOutline, 4, offsetof(MeshInstance, outline));
    }
};

// World-space quads of lines and particles: position, texture coordinate
// and a colour per corner.
struct ColorVertex {
    float x, y, z, u, v, r, g, b, a;
    static void SetLayout() {
        SetVertexLayout(sizeof(ColorVertex), {{kPosition, 3, offsetof(ColorVertex, x)},
                                              {kUv, 2, offsetof(ColorVertex, u)},
                                              {kColor, 4, offsetof(ColorVertex, r)}});
    }
};

// The UI in screen pixels: the same inputs, the position without depth,
// and how the quad is drawn, so that one call carries sprites and text of
// several textures: the texture unit it reads, its mode (0 sprite, 1 text)
// and the distance-field value text is cut at.
struct UiVertex {
    float x, y, u, v, r, g, b, a;
    float unit, mode, edge;
    static void SetLayout() {
        SetVertexLayout(sizeof(UiVertex), {{kPosition, 2, offsetof(UiVertex, x)},
                                           {kUv, 2, offsetof(UiVertex, u)},
                                           {kColor, 4, offsetof(UiVertex, r)},
                                           {kStyle, 3, offsetof(UiVertex, unit)}});
    }
};

// Debug lines: a coloured point, two per segment.
struct LineVertex {
    float x, y, z, r, g, b, a;
    static void SetLayout() {
        SetVertexLayout(sizeof(LineVertex),
                        {{kPosition, 3, offsetof(LineVertex, x)}, {kColor, 4, offsetof(LineVertex, r)}});
    }
};

}  // namespace eng::gl
