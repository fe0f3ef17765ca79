#pragma once
// JSON that nests too deeply is refused before it is parsed: the parser
// copes, but copying, comparing and printing a parsed value all recurse, and
// a file of a few hundred kilobytes of brackets would overflow the stack.
#include <cstddef>
#include <string_view>

namespace eng::io {

// Far deeper than any scene, prefab or trace line needs (an object nested 64
// levels deep is about 130 levels of JSON).
constexpr size_t kMaxJsonDepth = 512;

// The deepest nesting of arrays and objects in `text`, brackets inside
// strings not counted. Stops counting once past `limit`.
size_t JsonDepth(std::string_view text, size_t limit = kMaxJsonDepth);

}  // namespace eng::io
