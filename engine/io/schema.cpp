/*
 * Builds one JSON Schema value that describes both scene files and prefab files. Small helpers
 * return schema fragments, and SceneSchema collects the named ones in defs, where they point at
 * each other by "$ref" text, so a definition may be named before it is added. Component
 * definitions are not written by hand: each registered type is instantiated in a temporary engine
 * and its fields are visited, which gives their kinds and defaults. The root then chooses between
 * a scene and a single object by whether "objects" is present.
 */
#include <memory>

#include "engine/io/dump.h"

namespace eng::io {

using J = nlohmann::ordered_json;

namespace {

// The name must be a key that SceneSchema puts in defs, since nothing here checks it. Ref("vec3")
// gives {"$ref": "#/$defs/vec3"}.
J Ref(const char* def) { return {{"$ref", std::string("#/$defs/") + def}}; }

J NumberArray(int n, const char* what) {
    return {{"type", "array"},
            {"items", {{"type", "number"}}},
            {"minItems", n},
            {"maxItems", n},
            {"description", what}};
}

// An Enum needs a non-null ei and a Ref a non-null ri; the other kinds read neither. List and
// Event end in an empty schema, which accepts any value, so the caller unwraps a list and skips
// events before calling.
J ValueSchema(FieldKind kind, const EnumInfo* ei, const RefInfo* ri) {
    switch (kind) {
        case FieldKind::Bool: return {{"type", "boolean"}};
        case FieldKind::Int: return {{"type", "integer"}, {"minimum", -2147483648LL}, {"maximum", 2147483647LL}};
        case FieldKind::Float: return {{"type", "number"}};
        case FieldKind::String: return {{"type", "string"}};
        case FieldKind::Vec2: return Ref("vec2");
        case FieldKind::Vec3: return Ref("vec3");
        case FieldKind::Color: return Ref("color");
        // A rotation is three Euler angles in the file, not four quaternion components.
        case FieldKind::Quat: return Ref("euler");
        case FieldKind::Enum: {
            return {{"enum", ei->Names()}, {"description", ei->typeName}};
        }
        case FieldKind::Layer: return Ref("layer");
        case FieldKind::Mask: return Ref("mask");
        case FieldKind::Ref:
            return {{"type", {"string", "null"}},
                    {"description", "path to a " + ri->TypeName() +
                                        (ri->target == RefTarget::Component ? " (\"Path\" or \"Path:Type\")" : "")}};
        case FieldKind::Binding: return Ref("binding");
        case FieldKind::List:
        case FieldKind::Event: break;
    }
    return J::object();
}

}  // namespace

// Nothing is cached: a call reads the layer names and the registry as they are at that moment, so
// a schema written earlier does not know layers or types added since.
J SceneSchema() {
    J defs = J::object();
    defs["vec2"] = NumberArray(2, "[x, y]");
    defs["vec3"] = NumberArray(3, "[x, y, z]");
    defs["euler"] = NumberArray(3, "Euler degrees [x, y, z]");
    defs["color"] = {{"type", "array"},
                     {"items", {{"type", "number"}}},
                     {"minItems", 3},
                     {"maxItems", 4},
                     {"description", "[r, g, b, a] (a defaults to 1)"}};
    J layerNames = J::array();
    for (auto& n : Layers::Names()) layerNames.push_back(n);
    defs["layer"] = {{"enum", layerNames}};
    defs["mask"] = {{"type", "array"}, {"items", Ref("layer")}, {"uniqueItems", true}};
    // The path before the colon may be empty but holds no colon itself: "Hall/Door:Door.Open" and
    // ":Door.Open" match, "Door.Open" does not.
    const char* callPattern = "^[^:]*:[A-Za-z_][A-Za-z0-9_]*\\.[A-Za-z_][A-Za-z0-9_]*$";
    // The three forms differ in JSON type (null, string, object), so no value can match two of
    // them and fail oneOf. Whether arg suits the operation called is not checked here.
    defs["binding"] = {
        {"oneOf",
         {{{"type", "null"}},
          {{"type", "string"}, {"pattern", callPattern}, {"description", "Path:Type.Method, for an operation without argument"}},
          {{"type", "object"},
           {"required", {"call", "arg"}},
           {"properties",
            {{"call", {{"type", "string"}, {"pattern", callPattern}}},
             {"arg", {{"type", {"boolean", "integer", "number", "string"}},
                      {"description", "the constant passed: a bool, int, float, string or enumerator name, as the "
                                      "operation takes (see each type's x-bindable)"}}}}},
           {"additionalProperties", false}}}},
        {"description", "Path:Type.Method, or {\"call\": \"Path:Type.Method\", \"arg\": constant}"}};

    J objectProps = {{"name", {{"type", "string"}}},
                     {"active", {{"type", "boolean"}}},
                     {"layer", Ref("layer")},
                     {"position", Ref("vec3")},
                     {"rotation", Ref("euler")},
                     {"scale", Ref("vec3")}};

    // One definition per component type, fields from a throwaway instance.
    J typeNames = J::array();
    J dispatch = J::array();
    {
        // Null when no engine is current, and then nothing is put back. The inner block ends the
        // life of scratch before prev is made current again.
        Engine* prev = Engine::CurrentOrNull();
        {
            Engine scratch;
            scratch.logSink = nullptr;
            scratch.BeginBuild();
            for (const TypeInfo* ti : Registry::Get().All()) {
                GameObject* go = scratch.CreateObject(ti->name);
                Component* c = ti->add(go);
                J props = J::object();
                // The visit below writes into the same object by field name, so a field called
                // "type" or "enabled" would replace these entries.
                props["type"] = {{"const", ti->name}};
                props["enabled"] = {{"type", "boolean"}, {"default", true}};
                ti->visit(c, [&](const FieldInfo& f) {
                    if (f.kind == FieldKind::Event) return;  // not settable from a file
                    J s = f.kind == FieldKind::List
                              ? J{{"type", "array"}, {"items", ValueSchema(f.list->elemKind, f.list->enumInfo, f.list->refInfo)}}
                              : ValueSchema(f.kind, f.enumInfo, f.refInfo);
                    // References and bindings get no default in the schema; the other kinds take
                    // the value the fresh instance holds.
                    if (f.kind != FieldKind::Ref && f.kind != FieldKind::Binding) {
                        J d = FieldToJson(scratch, f);
                        // Readers of older drafts ignore keywords beside a "$ref". Wrapping comes
                        // first, so the default lands next to allOf instead.
                        if (s.contains("$ref")) s = {{"allOf", {s}}};
                        s["default"] = d;
                    }
                    // Replaces any description ValueSchema gave, such as an enum's type name.
                    if (f.flags & Shown) s["description"] = "working state (shown in the inspector)";
                    props[f.name] = std::move(s);
                });
                J def = {{"type", "object"}, {"properties", props}, {"additionalProperties", false}};
                if (!ti->ops.empty()) {
                    // What a binding may call on this type, with the constant each takes.
                    J ops = J::object();
                    for (const BindableOp& op : ti->ops) {
                        J arg;
                        switch (op.arg) {
                            case BindArgKind::None:
                            // Both are recorded as null instead of a schema: there is no constant
                            // to write.
                            case BindArgKind::Pointer: arg = nullptr; break;
                            case BindArgKind::Bool: arg = {{"type", "boolean"}}; break;
                            case BindArgKind::Int: arg = {{"type", "integer"}}; break;
                            case BindArgKind::Float: arg = {{"type", "number"}}; break;
                            case BindArgKind::String: arg = {{"type", "string"}}; break;
                            case BindArgKind::Enum: {
                                arg = {{"enum", op.argEnum ? J(op.argEnum->Names()) : J::array()},
                                       {"description", op.argEnum ? op.argEnum->typeName : "enum"}};
                                break;
                            }
                        }
                        ops[op.name] = {{"signature", op.Signature()}, {"arg", arg}};
                    }
                    // Not a standard keyword, so validators pass over it; it informs tools and
                    // people only.
                    def["x-bindable"] = ops;
                }
                // The prefix keeps a component type named "layer", say, from overwriting the
                // shared definition of that name.
                defs["component." + ti->name] = std::move(def);
                typeNames.push_back(ti->name);
                // An "if" on properties also holds when "type" is absent, so the required "type"
                // in the component definition is what reports that case clearly.
                dispatch.push_back({{"if", {{"properties", {{"type", {{"const", ti->name}}}}}}},
                                    {"then", Ref(("component." + ti->name).c_str())}});
            }
            scratch.EndBuild();
        }
        if (prev) prev->MakeCurrent();
    }
    // The enum rejects unknown type names, which would match no "if" and otherwise go through
    // unchecked.
    J component = {{"type", "object"},
                   {"required", {"type"}},
                   {"properties", {{"type", {{"enum", typeNames}}}}}};
    // allOf may not be an empty array, so it is left out when no type is registered.
    if (!dispatch.empty()) component["allOf"] = dispatch;
    defs["component"] = component;

    J plain = {{"type", "object"}, {"required", {"name"}}};
    J plainProps = objectProps;
    plainProps["components"] = {{"type", "array"}, {"items", Ref("component")}};
    plainProps["children"] = {{"type", "array"}, {"items", Ref("object")}};
    // A prefab file is itself one object, and additionalProperties would otherwise refuse its
    // "$schema" line.
    plainProps["$schema"] = {{"type", "string"}};
    plain["properties"] = plainProps;
    plain["additionalProperties"] = false;
    defs["plainObject"] = plain;

    J inst = {{"type", "object"}, {"required", {"prefab"}}};
    // Copied from the plain object, so later property additions there must come before this line.
    // Only "prefab" is required; the name may be left out.
    J instProps = plainProps;
    instProps["prefab"] = {{"type", "string"}, {"description", "name of a file in prefabs/, without .json"}};
    instProps["components"]["description"] = "sets fields of the prefab root's component of that type, or adds one";
    // Entries are only checked to be objects; the field names and values inside them are not.
    instProps["set"] = {{"type", "object"},
                        {"description", "\"Child/Path:Type\": {field: value} or \"Child/Path\": {active, ...}; "
                                        "\".\" is the prefab root"},
                        {"additionalProperties", {{"type", "object"}}}};
    inst["properties"] = instProps;
    inst["additionalProperties"] = false;
    defs["prefabInstance"] = inst;

    // {"prefab": "Door"} is checked as an instance, {"name": "Door"} as a plain object. Children
    // come back through here, so both kinds nest freely.
    defs["object"] = {{"if", {{"required", {"prefab"}}}}, {"then", Ref("prefabInstance")}, {"else", Ref("plainObject")}};

    J scene = {{"type", "object"},
               {"required", {"objects"}},
               {"properties", {{"$schema", {{"type", "string"}}}, {"objects", {{"type", "array"}, {"items", Ref("object")}}}}},
               {"additionalProperties", false}};
    defs["scene"] = scene;

    J root;
    root["$schema"] = "https://json-schema.org/draft/2020-12/schema";
    root["title"] = "Gridlight scene or prefab";
    root["description"] = "A scene ({\"objects\": [...]}) or a prefab (one object).";
    // "required" passes for anything that is not an object, so a root array goes to the scene
    // branch and fails on its type.
    root["if"] = {{"required", {"objects"}}};
    root["then"] = Ref("scene");
    root["else"] = Ref("object");
    root["$defs"] = std::move(defs);
    return root;
}

}  // namespace eng::io
