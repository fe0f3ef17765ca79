#pragma once
// GLSL ES 3.00 sources of every program the renderer and the developer tools
// use, and the pieces they share. A program is assembled from a header, the
// chunks it needs and its own body, in that order. Vertex inputs carry no
// location: Program binds aPosition, aNormal, aUv and aColor to the slots of
// vertex_layout.h before linking, so those slots are written down once.
namespace eng::gl::glsl {

inline constexpr const char* kVertexHeader = "#version 300 es\n";
// The scene's surfaces work out light and fog in full precision.
inline constexpr const char* kFragmentHeader = "#version 300 es\nprecision highp float;\n";
// Flat colour and texture (UI, developer panels) needs no more than medium.
inline constexpr const char* kFlatFragmentHeader = "#version 300 es\nprecision mediump float;\n";

// The flat programs' vertex side: a position, a texture coordinate and a
// colour per vertex (vertex_layout.h's ColorVertex, UiVertex), the last two
// handed on as they are.
inline constexpr const char* kFlatVertexInputs = R"(
in vec3 aPosition;
in vec2 aUv;
in vec4 aColor;
out vec2 vUv;
out vec4 vColor;
)";
// ... and the fragment side reading them, with the texture they modulate.
inline constexpr const char* kFlatFragmentInputs = R"(
uniform sampler2D uTex;
in vec2 vUv;
in vec4 vColor;
out vec4 outColor;
)";

// Shared by the lit programs: the sky gradient, shadow tint and the two fogs,
// all read from the ambiance globals.
inline constexpr const char* kAmbiance = R"(
uniform vec4 uShadowColor;
uniform vec4 uHorizonColor;
uniform vec4 uSkyColor;
uniform float uHorizonLength;
uniform float uHorizonShift;
uniform vec4 uFogColor;
uniform vec3 uLinearFog;    // start, depth, blend
uniform vec3 uVerticalFog;  // start height, depth, blend
uniform vec3 uCameraPos;

vec3 toLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 toGamma(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }

// Elevation of a view direction mapped across the horizon band.
vec3 skyAt(vec3 dir) {
    float len = max(uHorizonLength, 0.01);
    float t = clamp((dir.y + uHorizonShift) / len, 0.0, 1.0);
    return mix(uHorizonColor.rgb, uSkyColor.rgb, t);
}

vec3 applyFog(vec3 c, vec3 worldPos) {
    float d = distance(worldPos, uCameraPos);
    float lin = clamp((d - uLinearFog.x) / max(uLinearFog.y, 0.0001), 0.0, 1.0);
    lin = pow(lin, max(uLinearFog.z, 0.01));
    float ver = clamp((uVerticalFog.x - worldPos.y) / max(uVerticalFog.y, 0.0001), 0.0, 1.0);
    ver = pow(ver, max(uVerticalFog.z, 0.01));
    return mix(c, uFogColor.rgb, max(lin, ver) * uFogColor.a);
}

// Two-band toon light with the shadow side tinted.
vec3 toonLight(vec3 n, vec3 l) {
    float ndl = dot(normalize(n), l);
    float lit = smoothstep(-0.02, 0.06, ndl);
    vec3 shadow = mix(vec3(0.66, 0.68, 0.80), uShadowColor.rgb, uShadowColor.a);
    // A gentle slope inside the lit band keeps box faces apart.
    vec3 light = vec3(0.84 + 0.2 * clamp(ndl, 0.0, 1.0));
    return mix(shadow, light, lit);
}
)";

// After kVertexHeader.
inline constexpr const char* kMeshVertex = R"(
in vec3 aPosition;
in vec3 aNormal;
in vec2 aUv;
// Per instance (vertex_layout.h's MeshInstance): one draw carries every
// renderer of a mesh that shares the program's state.
in mat4 aModel;
in mat3 aNormalMatrix;
in vec4 aTint;
in vec4 aMask;
in vec4 aPulseColor;
in vec4 aParams;  // exposure, alpha, pulse, outline push-out along the normal (world units)
in vec4 aOutline;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
flat out vec4 vTint;
flat out vec4 vMask;
flat out vec4 vPulseColor;
flat out vec4 vParams;
flat out vec4 vOutline;
void main() {
    vec3 n = normalize(aNormalMatrix * aNormal);
    vec4 world = aModel * vec4(aPosition, 1.0);
    world.xyz += n * aParams.w;
    vWorld = world.xyz;
    vNormal = n;
    vUv = aUv;
    vTint = aTint;
    vMask = aMask;
    vPulseColor = aPulseColor;
    vParams = aParams;
    vOutline = aOutline;
    gl_Position = uViewProj * world;
}
)";

// The toon surface: tint x texture, mask colour laid over, exposure,
// pulse towards the pulse colour, toon light, fog. uMode: 0 opaque,
// 1 transparent (opacity "_alpha"), 2 outline (flat colour).
inline constexpr const char* kToonFragment = R"(
uniform sampler2D uTex;
uniform vec3 uLightDir;
uniform int uMode;
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
flat in vec4 vTint;
flat in vec4 vMask;
flat in vec4 vPulseColor;
flat in vec4 vParams;  // exposure, alpha, pulse
flat in vec4 vOutline;
out vec4 outColor;
void main() {
    if (uMode == 2) {
        outColor = vec4(toGamma(applyFog(toLinear(vOutline.rgb), vWorld)), vOutline.a);
        return;
    }
    vec4 tex = texture(uTex, vUv);
    vec3 albedo = toLinear(vTint.rgb * tex.rgb);
    albedo = mix(albedo, toLinear(vMask.rgb), clamp(vMask.a, 0.0, 1.0));
    vec3 c = albedo * toonLight(vNormal, uLightDir) * max(vParams.x, 0.0);
    c = mix(c, toLinear(vPulseColor.rgb), clamp(vParams.z, 0.0, 1.0) * 0.7);
    c = applyFog(c, vWorld);
    float a = 1.0;
    if (uMode == 1) a = clamp(vParams.y, 0.0, 1.0) * vTint.a * tex.a;
    outColor = vec4(toGamma(c), a);
}
)";

// The pipeline's standard lit surface: base colour x base map, soft
// lambert light, plus emission. The instance's tint is its base colour,
// its mask the emission.
inline constexpr const char* kLitFragment = R"(
uniform sampler2D uTex;
uniform vec3 uLightDir;
uniform int uMode;  // 1 blends with the base colour's alpha
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
flat in vec4 vTint;
flat in vec4 vMask;
out vec4 outColor;
void main() {
    vec4 tex = texture(uTex, vUv);
    vec3 albedo = toLinear(vTint.rgb * tex.rgb);
    float ndl = max(dot(normalize(vNormal), uLightDir), 0.0);
    vec3 c = albedo * (0.35 + 0.65 * ndl) + toLinear(vMask.rgb);
    c = applyFog(c, vWorld);
    outColor = vec4(toGamma(c), uMode == 1 ? vTint.a * tex.a : 1.0);
}
)";

// The sky: a triangle over the whole screen, coloured by view direction.
// After kVertexHeader.
inline constexpr const char* kSkyVertex = R"(
in vec3 aPosition;
out vec2 vNdc;
void main() {
    vNdc = aPosition.xy;
    gl_Position = vec4(aPosition.xy, 1.0, 1.0);
}
)";
inline constexpr const char* kSkyFragment = R"(
uniform mat4 uInvViewProj;
in vec2 vNdc;
out vec4 outColor;
void main() {
    vec4 a = uInvViewProj * vec4(vNdc, -1.0, 1.0);
    vec4 b = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
    outColor = vec4(toGamma(skyAt(dir)), 1.0);
}
)";

// Lines and particles: world-space quads with a colour per vertex. After
// kVertexHeader and kFlatVertexInputs; the fragment after kFragmentHeader,
// kAmbiance and kFlatFragmentInputs.
inline constexpr const char* kColorVertex = R"(
uniform mat4 uViewProj;
out vec3 vWorld;
void main() {
    vWorld = aPosition;
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";
inline constexpr const char* kColorFragment = R"(
in vec3 vWorld;
void main() {
    vec4 c = vColor * texture(uTex, vUv);
    outColor = vec4(toGamma(applyFog(toLinear(c.rgb), vWorld)), c.a);
}
)";

// The UI in screen pixels. Per vertex (UiVertex) its style: the texture
// unit of uTextures, mode 0 sprite colour x texture, 1 text from the
// distance-field atlas, and the value text is cut at. After kVertexHeader
// and kFlatVertexInputs; the fragment after kFlatFragmentHeader and
// kFlatFragmentInputs.
inline constexpr const char* kUiVertex = R"(
uniform vec2 uScreen;
in vec3 aStyle;
flat out vec3 vStyle;
void main() {
    vUv = aUv;
    vColor = aColor;
    vStyle = aStyle;
    gl_Position = vec4(aPosition.xy / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";
// A quad's four corners share their style, so the texture a fragment reads
// is the same across every 2x2 block it is shaded in, and the filtering's
// derivatives stay what one texture per call gives.
inline constexpr const char* kUiFragment = R"(
uniform sampler2D uTextures[8];
flat in vec3 vStyle;
vec4 sampleUnit(int unit, vec2 uv) {
    if (unit == 0) return texture(uTextures[0], uv);
    if (unit == 1) return texture(uTextures[1], uv);
    if (unit == 2) return texture(uTextures[2], uv);
    if (unit == 3) return texture(uTextures[3], uv);
    if (unit == 4) return texture(uTextures[4], uv);
    if (unit == 5) return texture(uTextures[5], uv);
    if (unit == 6) return texture(uTextures[6], uv);
    return texture(uTextures[7], uv);
}
void main() {
    vec4 t = sampleUnit(int(vStyle.x + 0.5), vUv);
    if (vStyle.y > 0.5) {
        float d = t.r;
        float w = max(fwidth(d), 0.001) * 0.75;
        outColor = vec4(vColor.rgb, vColor.a * smoothstep(vStyle.z - w, vStyle.z + w, d));
    } else {
        outColor = vColor * t;
    }
}
)";

}  // namespace eng::gl::glsl
