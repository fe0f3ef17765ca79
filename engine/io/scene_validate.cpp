// The designer checks: game code registers a validator per component type
// (a level table as long as the levels, a button to listen to) and the check
// build runs them on every component of that type once the file's own
// values loaded without error.
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "engine/io/scene_internal.h"

namespace eng::io {

namespace {

struct ValidatorList {
    std::unordered_map<std::type_index, std::vector<Validator>> byType;
    static ValidatorList& Get() {
        static ValidatorList v;
        return v;
    }
};

}  // namespace

// What the checks of one file share: its components, built in hierarchy
// order, and the first of each class among them once a check asks.
struct CheckedComponents {
    const scenefile::BuiltComponents& built;
    bool indexed = false;
    std::vector<Component*> firsts;
};

namespace scenefile {

void RunValidators(Engine& scratch, const BuiltComponents& built, Errors& errs) {
    CheckedComponents file{built, false, {}};
    auto& list = ValidatorList::Get().byType;
    // A type_index is hashed by its name: asked once per class, not once
    // per component of a large stage.
    std::unordered_map<const std::type_info*, const std::vector<Validator>*> ofClass;
    for (auto& [entry, c] : built) {
        const std::type_info& t = typeid(*c);
        auto [known, fresh] = ofClass.try_emplace(&t, nullptr);
        if (fresh) {
            auto it = list.find(std::type_index(t));
            known->second = it == list.end() ? nullptr : &it->second;
        }
        if (!known->second) continue;
        for (auto& v : *known->second) {
            ValidationContext ctx(scratch, *entry, errs.out, file);
            const size_t before = errs.out.size();
            v(c, ctx);
            errs.count += errs.out.size() - before;
        }
    }
}

}  // namespace scenefile

using scenefile::ComponentTypeName;
using scenefile::Escape;
using scenefile::Site;

ValidationContext::ValidationContext(Engine& scratch, const PreparedComponent& where, std::vector<std::string>& out,
                                     CheckedComponents& file)
    : scratch_(scratch), where_(where), out_(out), file_(file) {}

const std::vector<Component*>& ValidationContext::FirstOfEachClass() const {
    if (!file_.indexed) {
        file_.indexed = true;
        // The build made each object's components, then its children's, in
        // file order: the order a scene-wide search walks.
        std::unordered_set<const std::type_info*> seen;
        for (auto& [entry, c] : file_.built)
            if (seen.insert(&typeid(*c)).second) file_.firsts.push_back(c);
    }
    return file_.firsts;
}

std::string ValidationContext::PathOf(const Object* o) const {
    if (!o) return "none";
    if (auto* go = dynamic_cast<const GameObject*>(o)) return scratch_.PathOf(go);
    if (auto* t = dynamic_cast<const Transform*>(o)) return scratch_.PathOf(t->gameObject());
    if (auto* c = dynamic_cast<const Component*>(o)) return scratch_.PathOf(c->gameObject()) + ":" + ComponentTypeName(c);
    return "?";
}

void ValidationContext::Error(const std::string& message) {
    out_.push_back(where_.site->file + ": " + (where_.site->ptr.empty() ? "/" : where_.site->ptr) + ": " + message);
}

void ValidationContext::FieldError(const std::string& field, const std::string& message) {
    Site s{where_.site->file, where_.site->ptr + "/" + Escape(field)};
    for (auto& v : where_.sets)
        if (*v.field == field) s = *v.site;
    out_.push_back(s.file + ": " + s.ptr + ": " + message);
}

void AddValidator(std::type_index type, Validator v) { ValidatorList::Get().byType[type].push_back(std::move(v)); }

}  // namespace eng::io
