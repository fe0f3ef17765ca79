#pragma once
// GLSL ES 3.00 programs: compiled and linked once, uniforms looked up once.
#include <string>
#include <unordered_map>

#include "engine/render/gl/gl.h"
#include "engine/render/gl/gpu_cache.h"
#include "engine/render/gl/vertex_layout.h"

namespace eng::gl {

class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Both sources are complete shaders starting with "#version 300 es";
    // their inputs are bound to vertex_layout.h's slots by name.
    // On failure returns false with the driver's log in `error`, prefixed
    // by which stage failed. Build is Start then Finish.
    bool Build(const std::string& name, const std::string& vertex, const std::string& fragment, std::string& error);
    // Hands both shaders and the link to the driver without asking how they
    // went, so a driver that compiles on its own threads (a browser's) gets
    // on with it while the caller does other work. With `cache`, a program
    // this driver linked from the same sources before is loaded from its
    // kept binary instead (one the driver refuses is compiled as usual),
    // and one compiled here is kept for next time.
    void Start(const std::string& name, const std::string& vertex, const std::string& fragment,
               const GpuCache* cache = nullptr);
    // Waits for what Start began and checks it; the program is usable after
    // a true answer. False with the log as Build gives it.
    bool Finish(std::string& error);
    bool started() const { return pending_ != 0; }
    bool valid() const { return id_ != 0; }
    GLuint id() const { return id_; }
    void Use() const { glUseProgram(id_); }
    // What a binary linked from these sources is kept under.
    static std::string BinaryKey(const std::string& name, const std::string& vertex, const std::string& fragment);
    // -1 for a uniform the driver optimised away (setting it is harmless).
    GLint Uniform(const char* name);

private:
    void Keep();  // the linked binary into cache_

    GLuint id_ = 0;
    GLuint pending_ = 0, vs_ = 0, fs_ = 0;  // between Start and Finish
    bool fromBinary_ = false;               // pending_ is linked already
    const GpuCache* cache_ = nullptr;       // to keep what Finish links
    std::string name_, what_;
    std::unordered_map<std::string, GLint> uniforms_;
};

}  // namespace eng::gl
