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
enum Attrib : GLuint { kPosition = 0, kNormal = 1, kUv = 2, kColor = 3 };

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

// The UI in screen pixels: the same inputs, the position without depth.
struct UiVertex {
    float x, y, u, v, r, g, b, a;
    static void SetLayout() {
        SetVertexLayout(sizeof(UiVertex), {{kPosition, 2, offsetof(UiVertex, x)},
                                           {kUv, 2, offsetof(UiVertex, u)},
                                           {kColor, 4, offsetof(UiVertex, r)}});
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
