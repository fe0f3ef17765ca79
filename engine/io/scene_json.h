#pragma once
// A quick reader for the plain JSON that scene and prefab files are: the
// generic parser spends most of a large stage's parse scanning it character
// by character through its lexer. This one reads the common form straight
// into the same document and declines anything else, which the caller then
// hands to the generic parser, so every error and every unusual text (any
// escape beyond the short ones, bytes outside ASCII, repeated keys, numbers
// near the integer limits) reads exactly as before.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace eng::io {

// The document of `text`, or false (with `out` unspecified) when the text is
// not plain JSON this reader takes or nests lists and objects more than
// `deepest` levels (the caller's own check then words the refusal).
bool ReadPlainJson(std::string_view text, nlohmann::ordered_json& out, size_t deepest);

// `ordered_json::parse(text, nullptr, false)`'s document, through the quick
// reader whenever it takes the text: false (and `out` discarded) where the
// parser refuses it. Every whole-document read in the game goes through here
// and the parser's one instantiation (a std::string's characters), so that
// starting the game runs none of the generic parser, and the page's first
// part of the wasm carries none of it.
bool ParseJson(const std::string& text, nlohmann::ordered_json& out);

}  // namespace eng::io
