#pragma once
// Writing a component's fields from the developer inspector.
//
// Every write goes through the component's field list (the same records the
// scene loader uses) and is followed by the component's settings-edited step
// (OnValidate), so a component that keeps derived state from its fields (a
// collider's world box, a cached colour) picks the new value up at once.
// Values are checked the way a scene file checks them: an enum takes one of
// its enumerators, a layer one of the 32, a float must be finite, and a
// reference must point at something of the field's type.
#include <string>
#include <variant>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

namespace eng::dev {

// A value typed into the inspector. Besides the matching type, enums take an
// enumerator's name or value, layers a layer name or index, masks the bits
// or layer names joined by '|' ("Ground|Energy", "" for nothing), quaternions
// Euler angles in degrees, references a path as scene files write it
// ("Station/Node", "Station:CableController"; "" or "none" for no target).
using FieldValue = std::variant<bool, int32_t, float, std::string, Vec2, Vec3, Color, Quat>;

// Writes `v` into one value of the kind described (a field, or a list
// element). False, with the reason, when the value does not fit; the value
// is then unchanged.
bool WriteValue(Engine& e, FieldKind kind, const EnumInfo* ei, const RefInfo* ri, void* slot,
                const FieldValue& v, std::string& error);

// Writes field `name` of `c` (element `index` of a list field; -1 for a
// plain field) and runs the component's settings-edited step.
bool EditField(Engine& e, Component* c, const std::string& name, int index, const FieldValue& v,
               std::string* error = nullptr);

// Resizes list field `name` of `c` (new elements take their type's default)
// and runs the settings-edited step.
bool ResizeList(Component* c, const std::string& name, size_t size, std::string* error = nullptr);

// The settings-edited step, for edits made directly on a field's value.
// Nothing happens for a component being destroyed.
void FieldsEdited(Component* c);

// A reference as a scene file writes it: "Path" for objects and transforms,
// "Path:Type" for components, "none" when it points at nothing.
std::string RefPath(Engine& e, const RefInfo& ri, const RefBase& ref);

// Layer names of a mask joined by '|' (unnamed layers by number).
std::string MaskText(LayerMask m);

}  // namespace eng::dev
