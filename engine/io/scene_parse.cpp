// The scene loader's reading end: file text to a JSON document, with
// duplicate keys and runaway nesting refused before anything is built, and
// the small readers and error spellings the later stages share. Every load
// error reads "file: /json/pointer: text", and its texts are kept exactly:
// tests and designers' tools match on them.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "engine/io/json_depth.h"
#include "engine/io/read_file.h"
#include "engine/io/scene_json.h"
#include "engine/io/scene_internal.h"

namespace eng::io::scenefile {

std::string Escape(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::string Got(const J& j) {
    std::string s = j.dump();
    if (s.size() > 48) s = s.substr(0, 45) + "...";
    return s;
}

std::string Quote(const std::string& s) { return J(s).dump(); }

std::string BaseName(const std::string& file) {
    const size_t s = file.find_last_of("/\\");
    return s == std::string::npos ? file : file.substr(s + 1);
}

// Objects with more keys than this find duplicates through a hashed set.
constexpr size_t kFewKeys = 16;

bool ReadJson(const std::string& path, const std::string& display, J& out, Errors& errs) {
    std::string text;
    if (!ReadFile(path, text)) {
        errs.Add(display, "", "cannot read file");
        return false;
    }
    // Most files are plain JSON within the nesting limit and read in one pass.
    if (ReadPlainJson(text, out, kMaxJsonDepth)) return true;
    out = J();
    if (JsonDepth(text) > kMaxJsonDepth) {
        errs.Add(display, "", "invalid JSON: nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
        return false;
    }

    // Parsed through the plain document builder with the key bookkeeping
    // beside it: the library's callback parser scans the enclosing list
    // after every object, which made a large scene's parse quadratic.
    struct Reader : nlohmann::detail::json_sax_dom_parser<J> {
        // One per open object or list; kept for reuse as the parse goes
        // deeper and back, so a large file does not allocate per object.
        struct Frame {
            bool array = false;
            size_t index = 0;
            std::string key;
            // The keys so far: a short list looked through, and a hashed
            // set once an object has more than a few.
            std::vector<std::string> keys;
            std::unordered_set<std::string> many;
        };
        using Base = nlohmann::detail::json_sax_dom_parser<J>;
        std::vector<Frame> frames;
        size_t depth = 0;
        std::vector<std::string> dups;

        explicit Reader(J& into) : Base(into, true) {}
        // The parser's error as a value, not a throw: the browser build has
        // no exceptions, and the message is the same either way.
        std::string error;
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
            error = ex.what();
            return false;
        }
        std::string PointerOfTop() const {
            std::string p;
            for (size_t i = 0; i + 1 < depth; ++i)
                p += "/" + (frames[i].array ? std::to_string(frames[i].index) : Escape(frames[i].key));
            return p;
        }
        void Advance() {
            if (depth && frames[depth - 1].array) ++frames[depth - 1].index;
        }
        void Open(bool array) {
            if (depth == frames.size()) frames.emplace_back();
            Frame& f = frames[depth++];
            f.array = array;
            f.index = 0;
            f.key.clear();
            f.keys.clear();
            f.many.clear();
        }
        bool null() { return Base::null() && (Advance(), true); }
        bool boolean(bool v) { return Base::boolean(v) && (Advance(), true); }
        bool number_integer(J::number_integer_t v) { return Base::number_integer(v) && (Advance(), true); }
        bool number_unsigned(J::number_unsigned_t v) { return Base::number_unsigned(v) && (Advance(), true); }
        bool number_float(J::number_float_t v, const J::string_t& s) {
            return Base::number_float(v, s) && (Advance(), true);
        }
        bool string(J::string_t& v) { return Base::string(v) && (Advance(), true); }
        bool binary(J::binary_t& v) { return Base::binary(v) && (Advance(), true); }
        bool start_object(std::size_t n) {
            Open(false);
            return Base::start_object(n);
        }
        bool start_array(std::size_t n) {
            Open(true);
            return Base::start_array(n);
        }
        bool end_object() { return Close() && Base::end_object(); }
        bool end_array() { return Close() && Base::end_array(); }
        bool Close() {
            if (depth) --depth;
            Advance();
            return true;
        }
        bool key(J::string_t& k) {
            Frame& f = frames[depth - 1];
            f.key = k;
            bool dup;
            if (f.many.empty()) {
                dup = std::find(f.keys.begin(), f.keys.end(), k) != f.keys.end();
                if (!dup) {
                    f.keys.push_back(k);
                    if (f.keys.size() > kFewKeys) f.many.insert(f.keys.begin(), f.keys.end());
                }
            } else {
                dup = !f.many.insert(k).second;
            }
            if (dup) dups.push_back(PointerOfTop() + "/" + Escape(f.key));
            return Base::key(k);
        }
    };
    Reader reader(out);
    if (!J::sax_parse(text, &reader)) {
        std::string what = reader.error;
        if (auto p = what.find("] "); what.rfind("[json.exception", 0) == 0 && p != std::string::npos)
            what = what.substr(p + 2);
        errs.Add(display, "", "invalid JSON: " + what);
        return false;
    }
    for (auto& d : reader.dups) errs.Add(display, d, "duplicate key");
    return reader.dups.empty();
}

bool ValidPrefabName(const std::string& n) {
    if (n.empty() || n[0] == '.' || n.size() > 128) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ' '))
            return false;
    return true;
}

bool ReadVec(const J& v, int n, float* out, std::string& why) {
    if (!v.is_array() || static_cast<int>(v.size()) != n) return false;
    for (int i = 0; i < n; ++i) {
        const J& x = v[static_cast<size_t>(i)];
        if (!x.is_number()) return false;
        const double d = x.get<double>();
        if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max()) {
            why = "number out of range, got " + Got(x);
            return false;
        }
        out[i] = static_cast<float>(d);
    }
    return true;
}

bool ReadLayer(const J& v, int& layer, std::string& why) {
    const int l = v.is_string() ? Layers::NameToLayer(v.get<std::string>()) : -1;
    if (!v.is_string())
        why = "expected a layer name, got " + Got(v);
    else if (l < 0)
        why = "unknown layer " + Got(v);
    else
        layer = l;
    return l >= 0;
}

}  // namespace eng::io::scenefile
