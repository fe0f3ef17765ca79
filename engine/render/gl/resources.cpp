/*
 * Makes the GL objects the passes draw with on first request, and finds them again by mesh
 * pointer, component pointer or texture name. Prepare starts the programs and creates the fixed
 * vertex arrays and the font texture without waiting for the driver; Build or SceneProgramsReady
 * later collects the compile results. PrepareOnCpuStep may run before that without GL and leaves
 * its sprites in painted_, where TextureNamed picks them up. Mipmaps takes a chain from the cache
 * or queues the driver's own for KeepNewMipmaps. Prepare must come before MeshBuffers and Skinned,
 * because both wire instanceVbo into the vertex arrays they make.
 */
#include "engine/render/gl/resources.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/render/gl/shaders.h"
#include "engine/render/gl/sprites.h"
#include "engine/render/gl/vertex_layout.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

namespace eng::gl {

namespace {
// Seeded from the first vertex, so the origin is not pulled into the box: x values of 5 to 7 give
// 5 and 7, not 0 and 7. An empty list gives a zero-sized box at the origin.
void Bounds(const std::vector<Vec3>& v, Vec3& lo, Vec3& hi) {
    lo = hi = v.empty() ? Vec3(0) : v.front();
    for (const Vec3& p : v) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
}
}  // namespace

// Needs the GL context still current. GL ignores the name 0 in the delete calls, so this also
// works when Prepare did not run.
GpuResources::~GpuResources() {
    for (auto& [m, g] : meshes_) {
        glDeleteVertexArrays(1, &g.vao);
        GLuint b[] = {g.pos, g.nrm, g.uv, g.ibo};
        glDeleteBuffers(4, b);
    }
    // A skinned entry owns its vertex array and positions alone; the normals, uvs and indices it
    // reads belong to the mesh entry deleted above.
    for (auto& [c, s] : skinned_) {
        glDeleteVertexArrays(1, &s.vao);
        glDeleteBuffers(1, &s.pos);
    }
    for (auto& [n, t] : textures_) glDeleteTextures(1, &t.id);
    if (fontTexture) glDeleteTextures(1, &fontTexture);
    GLuint vaos[] = {skyVao, streamVao, uiVao};
    GLuint vbos[] = {skyVbo_, streamVbo, uiVbo, instanceVbo};
    glDeleteVertexArrays(3, vaos);
    glDeleteBuffers(4, vbos);
}

void GpuResources::StartScenePrograms() {
    if (sceneStarted_) return;
    // Build looks at this flag too: programs that were not started are not waited for there.
    sceneStarted_ = true;
    using namespace glsl;
    const std::string vertex = kVertexHeader, flatVertex = vertex + kFlatVertexInputs;
    // All four fragment stages carry the ambiance block, which is why the scene pass can set the
    // same ambiance uniforms on each of these programs.
    const std::string scene = std::string(kFragmentHeader) + kAmbiance;
    const GpuCache* kept = &cache_;
    toon.Start("toon", vertex + kMeshVertex, scene + kToonFragment, kept);
    lit.Start("lit", vertex + kMeshVertex, scene + kLitFragment, kept);
    sky.Start("sky", vertex + kSkyVertex, scene + kSkyFragment, kept);
    color.Start("color", flatVertex + kColorVertex, scene + kFlatFragmentInputs + kColorFragment, kept);
    glFlush();  // on its way to the driver now, not at the next frame
}

// The programs are finished once, here or in Build; after that a call only asks whether toon is
// valid. A failure of lit, sky or color is recorded but does not make this false.
bool GpuResources::SceneProgramsReady() {
    if (!sceneFinished_) {
        sceneFinished_ = true;
        StartScenePrograms();
        for (Program* p : {&toon, &lit, &sky, &color}) {
            std::string error;
            // Finish comes first in the condition so that it still runs for the programs after a
            // failed one; sceneError_ keeps the first reason.
            if (!p->Finish(error) && sceneError_.empty()) sceneError_ = error;
        }
    }
    return toon.valid();
}

void GpuResources::Prepare(bool sceneLater) {
    if (prepared_) return;
    prepared_ = true;
    using namespace glsl;
    if (!sceneLater) StartScenePrograms();
    const std::string flatVertex = std::string(kVertexHeader) + kFlatVertexInputs;
    ui.Start("ui", flatVertex + kUiVertex, std::string(kFlatFragmentHeader) + kFlatFragmentInputs + kUiFragment, &cache_);
    glFlush();

    glGenVertexArrays(1, &skyVao);
    glGenBuffers(1, &skyVbo_);
    glBindVertexArray(skyVao);
    glBindBuffer(GL_ARRAY_BUFFER, skyVbo_);
    // The long edge from (3, -1) to (-1, 3) passes through (1, 1), so this one triangle covers the
    // whole -1 to 1 square, with no diagonal seam as two would have.
    const float tri[] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    glBufferData(GL_ARRAY_BUFFER, sizeof(tri), tri, GL_STATIC_DRAW);
    // The layout call records whichever array buffer is bound into whichever vertex array is
    // bound, so both binds have to come first. The stream and interface arrays below follow the
    // same order.
    SetVertexLayout(0, {{kPosition, 3}});

    glGenVertexArrays(1, &streamVao);
    glGenBuffers(1, &streamVbo);
    glBindVertexArray(streamVao);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo);
    ColorVertex::SetLayout();

    glGenVertexArrays(1, &uiVao);
    glGenBuffers(1, &uiVbo);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    UiVertex::SetLayout();
    // Unbound so that a later element buffer bind cannot land in uiVao.
    glBindVertexArray(0);
    // It has no vertex array of its own. The name has to exist before the first mesh is uploaded,
    // since every mesh's vertex array points at it.
    glGenBuffers(1, &instanceVbo);

    PrepareFont();
}

void GpuResources::PrepareOnCpu() {
    while (PrepareOnCpuStep()) {
    }
}

bool GpuResources::PrepareOnCpuStep() {
    // Every printable ASCII glyph is the first frame's text and more; the
    // few that never show cost this thread, not the frame.
    constexpr uint32_t kFirst = 32, kEnd = 127, kGlyphsAPiece = 8;
    // Rounds up: 95 glyphs in pieces of 8 make 12 pieces, the last one holding the 7 glyphs from
    // 120 to 126.
    constexpr size_t kGlyphPieces = (kEnd - kFirst + kGlyphsAPiece - 1) / kGlyphsAPiece;
    // Step 0 reads the font, steps 1 to 12 draw glyphs, and step 13 + s paints sprite s. The
    // counter is a member, so the work resumes where the last call stopped.
    const size_t step = cpuStep_++;
    if (step == 0) {
        ReadFont();
    } else if (step <= kGlyphPieces) {
        const auto from = kFirst + static_cast<uint32_t>(step - 1) * kGlyphsAPiece;
        // Without a font the glyph steps still count but do nothing, which keeps the sprite steps
        // at the same numbers.
        if (fontOk_)
            for (uint32_t cp = from; cp < std::min(from + kGlyphsAPiece, kEnd); ++cp) font.Get(cp);
    } else if (step - kGlyphPieces - 1 < SpriteNames().size()) {
        // The unsigned subtraction cannot wrap here, because the branches above took every step up
        // to kGlyphPieces.
        const std::string& name = SpriteNames()[step - kGlyphPieces - 1];
        if (!textures_.count(name)) MakeSprite(name, painted_[name]);
    }
    // cpuStep_ already names the next step. With S sprites the last one is step 12 + S, so the
    // call that paints it returns false.
    return cpuStep_ <= kGlyphPieces + SpriteNames().size();
}

// Runs once for whichever of PrepareOnCpuStep and PrepareFont comes first. A failed load is
// remembered as well and not tried again; Build passes its reason on.
void GpuResources::ReadFont() {
    if (fontRead_) return;
    fontRead_ = true;
    fontOk_ = font.Load(Font::DefaultPath(), fontError_);
    // Common text keeps the atlas places it always had; every glyph
    // is drawn into the atlas as it first shows.
    if (fontOk_) font.Reserve(32, 127);
}

void GpuResources::PrepareFont() {
    ReadFont();
    // fontTexture stays 0 without a font, which is what the destructor tests.
    if (!fontOk_) return;
    glGenTextures(1, &fontTexture);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Starts empty; glyphs' rows are uploaded as they are drawn, and
    // filtering reads the empty texels around them. WebGL hands out
    // new textures cleared, GLES leaves them undefined.
#ifdef __EMSCRIPTEN__
    const uint8_t* empty = nullptr;
#else
    // One byte per texel, matching GL_R8 below.
    const std::vector<uint8_t> cleared(static_cast<size_t>(Font::kAtlasSize) * Font::kAtlasSize, 0);
    const uint8_t* empty = cleared.data();
#endif
    // Rows of single bytes are packed tightly, while GL's default alignment of 4 would expect
    // padding after any row whose length is not a multiple of 4. The default is put back after the
    // upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, empty);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Prepare returns at once if it has already run, so Build also works as the only call.
bool GpuResources::Build(std::string& error) {
    Prepare();
    if (sceneStarted_) {
        // Set before finishing, so that SceneProgramsReady does not finish the same programs a
        // second time. A failure here is reported through `error`, not sceneError_.
        sceneFinished_ = true;
        for (Program* p : {&toon, &lit, &sky, &color})
            if (!p->Finish(error)) return false;
    }
    if (!ui.Finish(error)) return false;
    if (!fontOk_) error = fontError_;
    return true;
}

void GpuResources::UploadFontRows() {
    if (!font.dirty()) return;
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Only the rows that changed.
    const int top = font.dirtyTop();
    // dirtyBottom is one past the last changed row: top 40 and bottom 56 send 16 rows, read from
    // byte 40 * kAtlasSize of the atlas.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, Font::kAtlasSize, font.dirtyBottom() - top, GL_RED, GL_UNSIGNED_BYTE,
                    font.atlas().data() + static_cast<size_t>(top) * Font::kAtlasSize);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Cleared only after the upload, since the row range is read from the same state.
    font.ClearDirty();
}

// The first upload under a name stands, and a picture registered under it later is not looked at.
// The returned reference stays good while other textures are added, because an unordered_map does
// not move its elements.
const GpuTexture& GpuResources::TextureNamed(const std::string& name) {
    // Both arms give a temporary string, whose life the reference extends to the end of the
    // function.
    const std::string& key = name.empty() ? std::string(eng::Texture::white) : name;
    auto it = textures_.find(key);
    if (it != textures_.end()) return it->second;
    TextureData made;
    // Asked before painted_, so a registered picture wins over a built-in sprite of the same name.
    const TextureData* img = Textures::Load(key);
    if (!img) {
        if (auto p = painted_.find(key); p != painted_.end()) {
            // Moved out and erased, so the pixels are freed once this function has uploaded them;
            // textures_ answers for the name from then on.
            made = std::move(p->second);
            painted_.erase(p);
        } else {
            MakeSprite(key, made);  // an unknown name gets the white texel
        }
        img = &made;
    }
    GpuTexture t;
    t.width = img->width;
    t.height = img->height;
    t.border = img->border;
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    const GLint filter = img->filterNearest ? GL_NEAREST : GL_LINEAR;
    // A nearest-filtered texture gets no mip levels, and a mipmap filter on it would leave it
    // incomplete. The magnifying filter has no mipmap modes, hence the separate value above.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, img->filterNearest ? GL_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img->width, img->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img->rgba.data());
    // Works on the texture still bound from above.
    if (!img->filterNearest) Mipmaps(*img, t.id);
    return textures_.emplace(key, t).first->second;
}

namespace {
// Counts level 0 as well: 64 by 16 halves through 64, 32, 16, 8, 4, 2, 1 and gives 7. The longer
// side decides.
int MipLevels(int w, int h) {
    int n = 1;
    for (int s = std::max(w, h); s > 1; s >>= 1) ++n;
    return n;
}
// The shorter side stops at 1 instead of reaching 0: level 5 of 64 by 16 is 2 by 1 texels, 8
// bytes.
size_t MipBytes(int w, int h, int level) {
    return static_cast<size_t>(std::max(1, w >> level)) * static_cast<size_t>(std::max(1, h >> level)) * 4;
}
}  // namespace

// On a software driver the first glGenerateMipmap of a run compiles the
// driver's own blit shaders, the largest part of the first frame's wait;
// the levels it makes are read back once and uploaded as they are on later
// launches, so the pictures stay this driver's to the bit.
void GpuResources::Mipmaps(const TextureData& img, GLuint id) {
    // With no cache nothing is queued either, so KeepNewMipmaps has nothing to read back.
    if (!cache_.enabled()) {
        glGenerateMipmap(GL_TEXTURE_2D);
        return;
    }
    const std::string what = MipmapsOf(img);
    const int levels = MipLevels(img.width, img.height);
    size_t expected = 0;
    // Level 0 is left out because the caller has uploaded it: a 4 by 4 picture needs 16 + 4 = 20
    // bytes.
    for (int l = 1; l < levels; ++l) expected += MipBytes(img.width, img.height, l);
    std::string chain;
    // The stored chain must have exactly the expected length, or the uploads below would read past
    // its end. Any mismatch falls through to the driver's own mipmaps.
    if (img.rgba.size() == MipBytes(img.width, img.height, 0) && cache_.Load("mips", what, chain) &&
        chain.size() == expected) {
        size_t at = 0;
        for (int l = 1; l < levels; ++l) {
            glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, std::max(1, img.width >> l), std::max(1, img.height >> l), 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, chain.data() + at);
            at += MipBytes(img.width, img.height, l);
        }
        return;
    }
    glGenerateMipmap(GL_TEXTURE_2D);
    // The texture is read back later by its name, which stays valid because textures are deleted
    // only in the destructor.
    newMipmaps_.push_back({id, img.width, img.height, what});
}

std::string GpuResources::MipmapsOf(const TextureData& img) {
    // The hash covers the bytes alone, so the size is written beside it: 2 by 8 and 4 by 4
    // pictures can hold the same bytes but need different chains.
    const uint64_t content = GpuCache::Hash(img.rgba.data(), img.rgba.size());
    char what[96];
    std::snprintf(what, sizeof what, "rgba8 %dx%d %016llx", img.width, img.height,
                  static_cast<unsigned long long>(content));
    return what;
}

void GpuResources::KeepNewMipmaps() {
    if (newMipmaps_.empty()) return;
    // Drains errors left by earlier calls, so that the check after each chain is not failed by
    // something unrelated.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint read = 0;
    // The caller's read framebuffer is remembered and bound again at the end.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    for (const NewMipmaps& m : newMipmaps_) {
        const int levels = MipLevels(m.width, m.height);
        std::string chain;
        bool ok = true;
        // Starts at level 1 and appends level after level, the order in which Mipmaps walks the
        // chain. RGBA rows are multiples of 4 bytes, so the default pack alignment adds no
        // padding.
        for (int l = 1; l < levels && ok; ++l) {
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m.id, l);
            ok = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            const size_t at = chain.size();
            chain.resize(at + MipBytes(m.width, m.height, l));
            if (ok)
                glReadPixels(0, 0, std::max(1, m.width >> l), std::max(1, m.height >> l), GL_RGBA, GL_UNSIGNED_BYTE,
                             chain.data() + at);
        }
        // A driver that cannot read a level back keeps making its own.
        if (ok && glGetError() == GL_NO_ERROR) cache_.Store("mips", m.what, chain);
    }
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glDeleteFramebuffers(1, &fbo);
    // Chains that could not be read are dropped too, not tried again on the next call.
    newMipmaps_.clear();
}

// The mesh is read once, at its first draw, and found by its address afterwards; later edits to
// its vertices do not reach these buffers.
const GpuMesh& GpuResources::MeshBuffers(const Mesh* m) {
    auto it = meshes_.find(m);
    if (it != meshes_.end()) return it->second;
    GpuMesh g;
    g.vertexCount = m->vertices.size();
    Bounds(m->vertices, g.lo, g.hi);
    std::vector<Vec3> nrm = m->normals;
    // A normal list of the wrong length is replaced as a whole, since its entries cannot be
    // matched to vertices. The uvs are treated the same way.
    if (nrm.size() != m->vertices.size()) nrm.assign(m->vertices.size(), kUp);
    std::vector<Vec2> uv = m->uv;
    if (uv.size() != m->vertices.size()) uv.assign(m->vertices.size(), Vec2(0.5f));
    std::vector<uint32_t> idx;
    idx.reserve(m->indices.size());
    for (uint32_t i : m->indices)
        if (i < m->vertices.size()) idx.push_back(i);
    // Whole triangles only: 8 remaining indices become 6.
    idx.resize(idx.size() / 3 * 3);
    g.indexCount = static_cast<GLsizei>(idx.size());
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    auto buffer = [](GLuint& b, GLenum target, size_t bytes, const void* data) {
        glGenBuffers(1, &b);
        glBindBuffer(target, b);
        glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    };
    // One buffer per input: a skinned copy swaps the positions alone.
    buffer(g.pos, GL_ARRAY_BUFFER, m->vertices.size() * sizeof(Vec3), m->vertices.data());
    SetVertexLayout(0, {{kPosition, 3}});
    buffer(g.nrm, GL_ARRAY_BUFFER, nrm.size() * sizeof(Vec3), nrm.data());
    SetVertexLayout(0, {{kNormal, 3}});
    buffer(g.uv, GL_ARRAY_BUFFER, uv.size() * sizeof(Vec2), uv.data());
    SetVertexLayout(0, {{kUv, 2}});
    // The vertex array records the buffer's name, not its contents, so the scene pass can refill
    // instanceVbo for each draw without touching this layout.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    MeshInstance::SetLayout();
    // The element buffer bind is part of the vertex array's state, so it has to happen before the
    // array is unbound.
    buffer(g.ibo, GL_ELEMENT_ARRAY_BUFFER, idx.size() * sizeof(uint32_t), idx.data());
    glBindVertexArray(0);
    return meshes_.emplace(m, g).first->second;
}

GLuint GpuResources::Skinned(const SkinnedMeshRenderer* r, const Mesh* m, const GpuMesh& base, Vec3& lo, Vec3& hi) {
    // A new entry has a null mesh and so takes the setup path below, as does a renderer whose mesh
    // was swapped.
    SkinnedGpu& s = skinned_[r];
    if (s.mesh != m) {
        if (s.vao) {
            glDeleteVertexArrays(1, &s.vao);
            glDeleteBuffers(1, &s.pos);
        }
        s.mesh = m;
        glGenVertexArrays(1, &s.vao);
        glGenBuffers(1, &s.pos);
        glBindVertexArray(s.vao);
        glBindBuffer(GL_ARRAY_BUFFER, s.pos);
        // Only storage for now; the glBufferSubData below relies on the blended list being no
        // longer than the mesh's vertex list.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->vertices.size() * sizeof(Vec3)), nullptr,
                     GL_DYNAMIC_DRAW);
        SetVertexLayout(0, {{kPosition, 3}});
        // The remaining inputs come straight from the mesh's shared buffers, so `base` has to be
        // the entry for this same mesh.
        glBindBuffer(GL_ARRAY_BUFFER, base.nrm);
        SetVertexLayout(0, {{kNormal, 3}});
        glBindBuffer(GL_ARRAY_BUFFER, base.uv);
        SetVertexLayout(0, {{kUv, 2}});
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        MeshInstance::SetLayout();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, base.ibo);
        glBindVertexArray(0);
    }
    // Blended and uploaded again on each call, whether or not the weights changed.
    const std::vector<Vec3> v = m->BlendedVertices(r->blendShapeWeights);
    Bounds(v, lo, hi);
    glBindBuffer(GL_ARRAY_BUFFER, s.pos);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(v.size() * sizeof(Vec3)), v.data());
    return s.vao;
}

// The pointer serves only as a key and is not read through. Dropping the entry matters because a
// later component could be given the same address and would find the old buffers.
void GpuResources::Forget(const Component* c) {
    auto it = skinned_.find(c);
    if (it == skinned_.end()) return;
    glDeleteVertexArrays(1, &it->second.vao);
    glDeleteBuffers(1, &it->second.pos);
    skinned_.erase(it);
}

}  // namespace eng::gl
