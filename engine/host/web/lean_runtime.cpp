// The browser build's C++ runtime with a small name demangler in place of
// the full one. The full demangler is about a sixth of the game's code; the
// game asks it only for the names of its own classes (a reference field's
// type in a scene error, RefInfo::TypeName), which are plain or nested
// names: "3Foo" is Foo, "N4game5CableE" is game::Cable. Anything else
// (templates, functions, the type of an exception nothing caught) is
// answered "not a name this demangler reads", and the caller keeps the
// mangled text, as it does for any name the full one refuses.
#ifdef __EMSCRIPTEN__
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One <length><identifier> at `p`; false when `p` does not start one.
bool SourceName(const char*& p, std::string& out) {
    if (!std::isdigit(static_cast<unsigned char>(*p)) || *p == '0') return false;
    size_t len = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        len = len * 10 + static_cast<size_t>(*p++ - '0');
        if (len > 4096) return false;
    }
    if (std::strlen(p) < len) return false;
    out.append(p, len);
    p += len;
    return true;
}

bool Demangle(const char* p, std::string& out) {
    if (*p != 'N') return SourceName(p, out) && *p == '\0';
    ++p;
    do {
        if (!out.empty()) out += "::";
        if (!SourceName(p, out)) return false;
    } while (*p != 'E');
    return p[1] == '\0';
}

}  // namespace

extern "C" char* __cxa_demangle(const char* mangled, char* buf, size_t* length, int* status) {
    std::string name;
    if (!mangled || (buf && !length)) {
        if (status) *status = -3;  // invalid arguments
        return nullptr;
    }
    if (!Demangle(mangled, name)) {
        if (status) *status = -2;  // not a valid name (here: not one this reads)
        return nullptr;
    }
    // The ABI's contract: a malloc'd buffer, grown with realloc if `buf` is short.
    char* out = buf && *length > name.size() ? buf : static_cast<char*>(std::realloc(buf, name.size() + 1));
    if (!out) {
        if (status) *status = -1;
        return nullptr;
    }
    std::memcpy(out, name.c_str(), name.size() + 1);
    if (length) *length = name.size() + 1;
    if (status) *status = 0;
    return out;
}
#endif
