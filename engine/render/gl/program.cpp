#include "engine/render/gl/program.h"

#include <vector>

namespace eng::gl {

namespace {
std::string ShaderLog(GLuint s) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    std::string log(static_cast<size_t>(len > 0 ? len : 1), '\0');
    glGetShaderInfoLog(s, len, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

GLuint Compile(GLenum stage, const std::string& src) {
    GLuint s = glCreateShader(stage);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    return s;
}

bool Compiled(GLuint s) {
    GLint ok = GL_FALSE;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    return ok == GL_TRUE;
}
}  // namespace

Program::~Program() {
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

void Program::Start(const std::string& name, const std::string& vertex, const std::string& fragment) {
    if (pending_) {
        std::string ignored;
        Finish(ignored);
    }
    name_ = name;
    vs_ = Compile(GL_VERTEX_SHADER, vertex);
    fs_ = Compile(GL_FRAGMENT_SHADER, fragment);
    pending_ = glCreateProgram();
    glAttachShader(pending_, vs_);
    glAttachShader(pending_, fs_);
    // Every input any program has, at its slot; names a program lacks are ignored.
    static constexpr struct {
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
    for (const auto& in : kInputs) glBindAttribLocation(pending_, in.slot, in.name);
    glLinkProgram(pending_);
}

bool Program::Finish(std::string& error) {
    if (!pending_) {
        if (!id_) error = name_ + ": never started";
        return id_ != 0;
    }
    const GLuint p = pending_;
    pending_ = 0;
    std::string failed;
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
    if (id_) glDeleteProgram(id_);
    id_ = p;
    uniforms_.clear();
    return true;
}

GLint Program::Uniform(const char* name) {
    auto it = uniforms_.find(name);
    if (it != uniforms_.end()) return it->second;
    const GLint loc = glGetUniformLocation(id_, name);
    uniforms_.emplace(name, loc);
    return loc;
}

}  // namespace eng::gl
