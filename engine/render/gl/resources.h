#pragma once
// What the renderer keeps on the GPU between frames: its programs, a mesh's
// buffers the first time it is drawn, a skinned renderer's own positions, a
// texture the first time it is named, the font atlas, and the fixed vertex
// arrays the passes stream into. Made in the current GL context and deleted
// with it; the passes (scene_pass.h, ui_pass.h) only read and bind.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/gl/font.h"
#include "engine/render/gl/gl.h"
#include "engine/render/gl/gpu_cache.h"
#include "engine/render/gl/program.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"

namespace eng {
class Component;
class SkinnedMeshRenderer;
}  // namespace eng

namespace eng::gl {

struct GpuMesh {
    GLuint vao = 0, pos = 0, nrm = 0, uv = 0, ibo = 0;
    GLsizei indexCount = 0;
    size_t vertexCount = 0;
    Vec3 lo{0}, hi{0};  // the box around its vertices, in the mesh's own space
};

struct GpuTexture {
    GLuint id = 0;
    int width = 1, height = 1, border = 0;
};

class GpuResources {
public:
    GpuResources() = default;
    ~GpuResources();
    GpuResources(const GpuResources&) = delete;
    GpuResources& operator=(const GpuResources&) = delete;

    // Everything that needs no answer from the driver: the programs are
    // handed over to compile and link while the caller goes on. With
    // `sceneLater`, only the interface's program: the 3D ones (toon, lit,
    // sky, colour) are handed over by StartScenePrograms, so a first frame
    // with no camera in it waits for one program instead of five.
    void Prepare(bool sceneLater = false);
    // The 3D programs on their way to the driver, if they are not yet.
    void StartScenePrograms();
    // What a frame with a camera needs: the 3D programs started (now, if
    // Prepare left them) and finished. False when toon, which every mesh
    // falls back on, did not build; its reason stays in sceneError().
    bool SceneProgramsReady();
    const std::string& sceneError() const { return sceneError_; }
    // The part that needs no GL context at all: the font read and its
    // common glyphs drawn into the atlas, the built-in sprites painted.
    // Meant for another thread while the window and its context are made;
    // nothing else may touch these resources until it returns. Pictures
    // stay the same: the glyphs take the places Prepare gives them anyway,
    // and the sprites are the ones TextureNamed would paint.
    void PrepareOnCpu();
    // The same work a piece at a time (the font, a run of glyphs, or one
    // sprite, each a few milliseconds), for a page that has one thread and
    // must not hold it long: false once nothing is left. A sprite already
    // in use is not painted again.
    bool PrepareOnCpuStep();
    // Waits for the programs; false with the first one that failed. A
    // missing font leaves its reason in `error` but is no failure.
    bool Build(std::string& error);

    // The texture under `name` ("" is white): what the game registered
    // under it, else one of the built-in sprites, else the white texel.
    const GpuTexture& TextureNamed(const std::string& name);
    // `m`'s buffers; gaps (missing normals or uvs, stray indices) are
    // filled so every program can read them.
    const GpuMesh& MeshBuffers(const Mesh* m);
    // The vertex array to draw a skinned renderer with its current blend
    // weights; the box around the blended vertices in `lo`, `hi`.
    GLuint Skinned(const SkinnedMeshRenderer* r, const Mesh* m, const GpuMesh& base, Vec3& lo, Vec3& hi);
    // Drops what was kept for a destroyed component.
    void Forget(const Component* c);

    // Mipmap chains are taken from `cache` when it has this driver's, and
    // the ones made this frame are written to it by KeepNewMipmaps (called
    // once the frame is drawn: reading them back waits for the GPU).
    void UseCache(GpuCache cache) { cache_ = std::move(cache); }
    const GpuCache& cache() const { return cache_; }
    void KeepNewMipmaps();
    // What a chain made from `img` is kept under (its size and content).
    static std::string MipmapsOf(const TextureData& img);

    bool fontOk() const { return fontOk_; }
    // Uploads the rows of the font atlas that changed since the last time;
    // quads queued against the old rows must be drawn first.
    void UploadFontRows();

    Program toon, lit, sky, color, ui;
    Font font;
    GLuint fontTexture = 0;
    GLuint skyVao = 0;                    // the sky's one screen-covering triangle
    GLuint streamVao = 0, streamVbo = 0;  // ColorVertex: lines and particles
    GLuint uiVao = 0, uiVbo = 0;          // UiVertex
    GLuint instanceVbo = 0;               // MeshInstance records, every mesh's vertex array reads them

private:
    // A skinned renderer's own copy of the positions, sharing the rest.
    struct SkinnedGpu {
        GLuint vao = 0, pos = 0;
        const Mesh* mesh = nullptr;
    };

    void ReadFont();
    void PrepareFont();
    // Levels 1 and down for the bound texture, whose level 0 is `img`.
    void Mipmaps(const TextureData& img, GLuint id);

    // A chain the driver made that the cache did not have.
    struct NewMipmaps {
        GLuint id = 0;
        int width = 0, height = 0;
        std::string what;
    };

    bool prepared_ = false;
    bool sceneStarted_ = false, sceneFinished_ = false;
    std::string sceneError_;
    bool fontRead_ = false;
    // Sprites painted by PrepareOnCpu, handed over when first named.
    std::unordered_map<std::string, TextureData> painted_;
    size_t cpuStep_ = 0;  // the next piece of PrepareOnCpuStep
    bool fontOk_ = false;
    std::string fontError_;
    GLuint skyVbo_ = 0;
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    std::unordered_map<const Component*, SkinnedGpu> skinned_;
    std::unordered_map<std::string, GpuTexture> textures_;
    GpuCache cache_;
    std::vector<NewMipmaps> newMipmaps_;
};

}  // namespace eng::gl
