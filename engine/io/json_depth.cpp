/*
 * Measures nesting in one pass over the raw characters with a counter instead of recursion, so
 * deep input cannot exhaust the stack here.
 */
#include "engine/io/json_depth.h"

namespace eng::io {

size_t JsonDepth(std::string_view text, size_t limit) {
    size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // In "a\"[" the escaped quote is skipped, so the string stays open and the bracket
            // uncounted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > deepest) deepest = depth;
                // The result is therefore at most limit + 1.
                if (deepest > limit) return deepest;
                break;
            case ']':
            case '}':
                // A stray closer would wrap the unsigned depth, and "][" would then give 0 instead
                // of 1.
                if (depth) --depth;
                break;
            default: break;
        }
    }
    return deepest;
}

}  // namespace eng::io
