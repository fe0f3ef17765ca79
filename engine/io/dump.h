#pragma once
// The state dump and the scene schema, both written from the field lists.
#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

namespace eng::io {

// {"frame", "time", "scene": {"index", "name"}, "store": {key: value},
//  "objects": [{"path", "active", "components": {"Type": {field: value}}}]}
// Objects in hierarchy order, fields in declared order. The same state
// always gives the same bytes from dump().
nlohmann::ordered_json DumpState(Engine& e);

// One field's value as the dump writes it (references as paths in `e`).
nlohmann::ordered_json FieldToJson(Engine& e, const FieldInfo& f);

// A float as the shortest decimal that reads back as the same float.
nlohmann::ordered_json FloatToJson(float f);
// A binding as written in a scene: "Path:Type.Method", or
// {"call": "Path:Type.Method", "arg": constant} for an operation that takes one.
nlohmann::ordered_json BindingToJson(const Binding& b);

// JSON Schema (draft 2020-12) of scene and prefab files, from the registry
// and the current layer names.
nlohmann::ordered_json SceneSchema();

}  // namespace eng::io
