/*
 * Holds the lookup side of reflection: enum names, component types with their bindable operations,
 * and layer names. Static registrars fill the Registry, which is then searched by name or by C++
 * type. VisitFields goes from a component to its TypeInfo and lets that record's visit function
 * report the fields. The remaining functions turn operations, bindings and references into text.
 */
#include "engine/core/reflect.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

namespace eng {

namespace detail {
// Splits the enumerator list at commas and trims each piece. The value is the position in the
// output, so "Gold, Diamond" gives Gold 0 and Diamond 1; an empty piece is dropped and uses up no
// number.
std::vector<std::pair<std::string, int32_t>> ParseEnumNames(const char* list) {
    std::vector<std::pair<std::string, int32_t>> out;
    std::string cur;
    auto flush = [&] {
        size_t a = 0, b = cur.size();
        while (a < b && std::isspace(static_cast<unsigned char>(cur[a]))) ++a;
        while (b > a && std::isspace(static_cast<unsigned char>(cur[b - 1]))) --b;
        if (b > a) out.emplace_back(cur.substr(a, b - a), static_cast<int32_t>(out.size()));
        cur.clear();
    };
    for (const char* p = list; *p; ++p) {
        if (*p == ',')
            flush();
        else
            cur += *p;
    }
    // The last name has no comma after it.
    flush();
    return out;
}

OpRegistrar::OpRegistrar(std::type_index t, BindableOp op) {
    // Types register in static initialisation; the op may come first.
    Registry& r = Registry::Get();
    if (const TypeInfo* ti = r.Find(t)) {
        // Growing ops can move the operations already in it, so a pointer from FindOp holds only
        // once the type's registration is done.
        const_cast<TypeInfo*>(ti)->ops.push_back(std::move(op));
        return;
    }
    std::abort();  // ENG_BINDABLE must follow its type's ENG_COMPONENT in the same file
}
}  // namespace detail

std::string EnumInfo::ShortName() const {
    const size_t p = typeName.rfind("::");
    return p == std::string::npos ? typeName : typeName.substr(p + 2);
}

std::vector<std::string> EnumInfo::Names() const {
    std::vector<std::string> out;
    out.reserve(values.size());
    for (auto& [n, v] : values) out.push_back(n);
    return out;
}

std::string BindableOp::Signature() const {
    switch (arg) {
        case BindArgKind::None: return name + "()";
        case BindArgKind::Pointer: return name + "(pointer data)";
        case BindArgKind::Bool: return name + "(bool)";
        case BindArgKind::Int: return name + "(int)";
        case BindArgKind::Float: return name + "(float)";
        case BindArgKind::String: return name + "(string)";
        case BindArgKind::Enum: return name + "(" + (argEnum ? argEnum->typeName : std::string("enum")) + ")";
    }
    return name;
}

std::string Binding::Describe() const {
    // A deleted target also reads as "none", because the Ref no longer resolves.
    if (!op || !target.get()) return "none";
    switch (op->arg) {
        case BindArgKind::None:
        case BindArgKind::Pointer: return text;
        case BindArgKind::Bool: return text + (arg.b ? "(true)" : "(false)");
        case BindArgKind::Int: return text + "(" + std::to_string(arg.i) + ")";
        case BindArgKind::Float: {
            char buf[32];
            // %g keeps the text short: 0.5 prints as 0.5, where std::to_string would give
            // 0.500000.
            std::snprintf(buf, sizeof buf, "%g", static_cast<double>(arg.f));
            return text + "(" + buf + ")";
        }
        case BindArgKind::String: return text + "(\"" + arg.s + "\")";
        case BindArgKind::Enum: {
            // Label falls back to the number when the enum does not name the value.
            return text + "(" + (op->argEnum ? op->argEnum->Label(arg.i) : std::to_string(arg.i)) + ")";
        }
    }
    return text;
}

Registry& Registry::Get() {
    // Built on first use, so registrars in different source files can reach it whatever order
    // their statics are initialised in.
    static Registry r;
    return r;
}

// byName_ owns the record and byType_ only points at it. The record sits on the heap, so its
// address stays the same when the unique_ptr moves into the map.
TypeInfo& Registry::Add(TypeInfo info) {
    auto p = std::make_unique<TypeInfo>(std::move(info));
    TypeInfo* raw = p.get();
    byType_[raw->type] = raw;
    byName_[raw->name] = std::move(p);
    return *raw;
}

const TypeInfo* Registry::Find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* Registry::Find(std::type_index t) const {
    auto it = byType_.find(t);
    return it == byType_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> Registry::All() const {
    std::vector<const TypeInfo*> out;
    for (auto& [n, t] : byName_) out.push_back(t.get());
    return out;
}

std::vector<std::string>& Layers::Names() {
    // Index 0 starts out as "Default"; callers get the list by reference and can change it.
    static std::vector<std::string> names{"Default"};
    return names;
}

int Layers::NameToLayer(const std::string& name) {
    auto& n = Names();
    // Stops at 32 because a LayerMask has one bit per layer, and GetMask shifts by the index
    // returned here.
    for (size_t i = 0; i < n.size() && i < 32; ++i)
        if (n[i] == name) return static_cast<int>(i);
    return -1;
}

std::string Layers::LayerToName(int layer) {
    auto& n = Names();
    return layer >= 0 && static_cast<size_t>(layer) < n.size() ? n[static_cast<size_t>(layer)] : std::string();
}

LayerMask Layers::GetMask(std::initializer_list<const char*> names) {
    LayerMask m;
    for (const char* s : names)
        if (int l = NameToLayer(s); l >= 0) m.value |= 1u << l;
    return m;
}

void VisitFields(Component* c, const FieldCallback& cb) {
    // The component reports its own type, so the visit function's static_cast to the concrete
    // class matches the object.
    if (const TypeInfo* ti = Registry::Get().Of(c)) ti->visit(c, cb);
}

std::string RefInfo::TypeName() const {
    switch (target) {
        case RefTarget::GameObject: return "GameObject";
        case RefTarget::Transform: return "Transform";
        case RefTarget::Component: break;
    }
    // The registered name comes first; an unregistered type falls back to its C++ type name.
    if (const TypeInfo* ti = Registry::Get().Find(type)) return ti->name;
    std::string n = type.name();
#if __has_include(<cxxabi.h>)
    int status = 0;
    // Returns a malloc'd buffer that the caller must free, or null on failure, in which case n
    // keeps the raw name.
    char* d = abi::__cxa_demangle(n.c_str(), nullptr, nullptr, &status);
    if (d) {
        n = d;
        std::free(d);
    }
#endif
    // Keeps what follows the last "::", so "game::House" becomes "House".
    if (auto p = n.rfind("::"); p != std::string::npos) n = n.substr(p + 2);
    return n;
}

}  // namespace eng
