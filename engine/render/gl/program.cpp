/*
 * Turns a pair of shader sources into a linked GL program, in two steps so that the driver can
 * work between them. Start either loads a kept binary or issues the compiles and the link, leaving
 * the result in pending_; Finish checks it and moves it to id_, the program that Use and Uniform
 * work with. A program compiled with a cache is stored by Keep at the end of Finish, under the key
 * Start computed. A failed Finish leaves the previous id_ in place.
 */
#include "engine/render/gl/program.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace eng::gl {

namespace {
// The reported length counts the closing NUL, which is trimmed along with trailing newlines. A
// length of 0 still gets a one-byte buffer.
std::string ShaderLog(GLuint s) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    std::string log(static_cast<size_t>(len > 0 ? len : 1), '\0');
    glGetShaderInfoLog(s, len, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

// The compile status is not asked for here, since the question would make the caller wait for the
// driver.
GLuint Compile(GLenum stage, const std::string& src) {
    GLuint s = glCreateShader(stage);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    return s;
}

// Every input any program has, at its slot; names a program lacks are ignored.
constexpr struct {
    GLuint slot;
    const char* name;
} kInputs[] = {{kPosition, "aPosition"},
               {kNormal, "aNormal"},
               {kUv, "aUv"},
               {kColor, "aColor"},
               {kStyle, "aStyle"},
               {kModel, "aModel"},
               {kNormalMatrix, "aNormalMatrix"},
               {kTint, "aTint"},
               {kMask, "aMask"},
               {kPulseColor, "aPulseColor"},
               {kParams, "aParams"},
               {kOutline, "aOutline"}};

// A driver may offer the calls and still support no format, in which case nothing can be kept.
bool CanKeepBinaries() {
#ifdef __EMSCRIPTEN__
    return false;  // WebGL has no program binaries
#else
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    return formats > 0;
#endif
}

bool Compiled(GLuint s) {
    GLint ok = GL_FALSE;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    return ok == GL_TRUE;
}
}  // namespace

// A kept binary is this program only if the sources and the input slots
// it was linked with are the same.
std::string Program::BinaryKey(const std::string& name, const std::string& vertex, const std::string& fragment) {
    // The NUL between the parts keeps their borders in the key: "ab" with "c" and "a" with "bc"
    // would otherwise join to the same text.
    std::string all = vertex + '\0' + fragment;
    for (const auto& in : kInputs) all += '\0' + std::to_string(in.slot) + in.name;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(GpuCache::Hash(all.data(), all.size())));
    return name + " " + std::to_string(all.size()) + " " + hex;
}

Program::~Program() {
    // After a binary load vs_ and fs_ are 0, which glDeleteShader ignores.
    if (pending_) {
        glDeleteShader(vs_);
        glDeleteShader(fs_);
        glDeleteProgram(pending_);
    }
    if (id_) glDeleteProgram(id_);
}

bool Program::Build(const std::string& name, const std::string& vertex, const std::string& fragment,
                    std::string& error) {
    Start(name, vertex, fragment);
    return Finish(error);
}

void Program::Start(const std::string& name, const std::string& vertex, const std::string& fragment,
                    const GpuCache* cache) {
    // An unfinished start is completed first, which frees its shaders. This has to precede the
    // assignments below, because Finish may still store that program under the old what_.
    if (pending_) {
        std::string ignored;
        Finish(ignored);
    }
    name_ = name;
    // The pointer is held until Finish, so the cache must live at least that long.
    cache_ = cache && cache->enabled() && CanKeepBinaries() ? cache : nullptr;
    if (cache_) {
        what_ = BinaryKey(name, vertex, fragment);
#ifndef __EMSCRIPTEN__
        std::string kept;
        GLenum format = 0;
        // An entry is the binary format followed by the binary itself: with a 4-byte GLenum, 1004
        // bytes hold a binary of 1000. An entry with nothing after the format is passed over.
        if (cache_->Load("program", what_, kept) && kept.size() > sizeof format) {
            std::memcpy(&format, kept.data(), sizeof format);
            const GLuint p = glCreateProgram();
            glProgramBinary(p, format, kept.data() + sizeof format, static_cast<GLsizei>(kept.size() - sizeof format));
            GLint ok = GL_FALSE;
            glGetProgramiv(p, GL_LINK_STATUS, &ok);
            if (ok == GL_TRUE) {
                pending_ = p;
                fromBinary_ = true;
                cache_ = nullptr;  // nothing new to keep
                return;
            }
            // Another build of the driver, or bytes it does not take: compiled below and kept anew.
            glDeleteProgram(p);
            // A refused binary can leave a GL error behind, which Keep would later take for its
            // own and then store nothing.
            while (glGetError() != GL_NO_ERROR) {
            }
        }
#endif
    }
    vs_ = Compile(GL_VERTEX_SHADER, vertex);
    fs_ = Compile(GL_FRAGMENT_SHADER, fragment);
    pending_ = glCreateProgram();
    glAttachShader(pending_, vs_);
    glAttachShader(pending_, fs_);
    // Slots take effect only at the next link, so they are bound before it. A loaded binary skips
    // this because its slots were fixed when it was linked.
    for (const auto& in : kInputs) glBindAttribLocation(pending_, in.slot, in.name);
#ifndef __EMSCRIPTEN__
    if (cache_) glProgramParameteri(pending_, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
#endif
    glLinkProgram(pending_);
}

bool Program::Finish(std::string& error) {
    // With nothing pending, the answer is whether an earlier program is there to use, so a
    // repeated call after success is true again.
    if (!pending_) {
        if (!id_) error = name_ + ": never started";
        return id_ != 0;
    }
    const GLuint p = pending_;
    pending_ = 0;
    if (fromBinary_) {
        fromBinary_ = false;
        if (id_) glDeleteProgram(id_);
        id_ = p;
        uniforms_.clear();
        return true;
    }
    std::string failed;
    // Asking for the status waits for the compile. Only the first failing stage is reported, and
    // the link is asked about only when both shaders compiled.
    if (!Compiled(vs_))
        failed = name_ + ": vertex shader: " + ShaderLog(vs_);
    else if (!Compiled(fs_))
        failed = name_ + ": fragment shader: " + ShaderLog(fs_);
    glDeleteShader(vs_);
    glDeleteShader(fs_);
    vs_ = fs_ = 0;
    GLint ok = GL_FALSE;
    if (failed.empty()) glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (failed.empty() && !ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::string plog(static_cast<size_t>(len > 0 ? len : 1), '\0');
        glGetProgramInfoLog(p, len, nullptr, plog.data());
        failed = name_ + ": link: " + plog;
    }
    if (!failed.empty()) {
        glDeleteProgram(p);
        error = failed;
        return false;
    }
    // The old program is deleted only now that the new one has linked. Uniform locations belong to
    // one program, so the remembered ones go with it.
    if (id_) glDeleteProgram(id_);
    id_ = p;
    uniforms_.clear();
    if (cache_) Keep();
    return true;
}

void Program::Keep() {
#ifndef __EMSCRIPTEN__
    GLint size = 0;
    glGetProgramiv(id_, GL_PROGRAM_BINARY_LENGTH, &size);
    if (size <= 0) return;
    GLenum format = 0;
    std::string kept(sizeof format + static_cast<size_t>(size), '\0');
    GLsizei written = 0;
    // The binary is written behind room left for its format, which is known only after the call.
    // The driver may write less than it announced, so the string is cut to the real length.
    glGetProgramBinary(id_, size, &written, &format, kept.data() + sizeof format);
    if (written <= 0 || glGetError() != GL_NO_ERROR) return;
    std::memcpy(kept.data(), &format, sizeof format);
    kept.resize(sizeof format + static_cast<size_t>(written));
    cache_->Store("program", what_, kept);
#endif
    cache_ = nullptr;
}

// A result of -1 is remembered too, so a missing uniform costs one driver lookup per linked
// program.
GLint Program::Uniform(const char* name) {
    auto it = uniforms_.find(name);
    if (it != uniforms_.end()) return it->second;
    const GLint loc = glGetUniformLocation(id_, name);
    uniforms_.emplace(name, loc);
    return loc;
}

}  // namespace eng::gl
