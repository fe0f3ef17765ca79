/*
 * Records what is needed to repeat a run and to find where two runs part. Touches are written as
 * JSON lines stamped with game time. Separately, the engine's state is hashed and written as one
 * line per call, and two such files can be read back and compared entry by entry. Both writers do
 * nothing until their file is open, and close it when they are destroyed.
 */
#include "app/replay.h"

#include <cinttypes>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/io/dump.h"

namespace app {

// 64-bit FNV-1a over the text of the state dump, so any change to the dump's format changes the
// hashes and makes older hash files useless for comparison.
uint64_t StateHash(eng::Engine& e) {
    const std::string s = eng::io::DumpState(e).dump();
    uint64_t h = 0xcbf29ce484222325ull;
    // Unsigned, because a signed char above 127 would be sign-extended and alter the upper bits of
    // the hash.
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

TraceRecorder::~TraceRecorder() {
    if (file_) std::fclose(file_);
}

bool TraceRecorder::Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void TraceRecorder::Line(const std::string& s) {
    if (!file_) return;
    std::fwrite(s.data(), 1, s.size(), file_);
    std::fputc('\n', file_);
    ++lines_;
}

void TraceRecorder::Record(const std::vector<eng::RawTouch>& touches, double frameStart, double dt) {
    if (!file_ || touches.empty()) return;
    // The middle of the frame: a start of 1.0 and a step of 0.02 give 1.01, so a small rounding
    // error cannot carry the touch into a neighbouring frame.
    const double t = frameStart + dt * 0.5;
    auto line = [&](int finger, const char* key, nlohmann::json value) {
        nlohmann::ordered_json j;
        j["t"] = t;
        // Finger 0 is left implicit.
        if (finger != 0) j["finger"] = finger;
        j[key] = std::move(value);
        Line(j.dump());
    };
    // Pixels are floats; written as doubles they read back as the same float.
    auto px = [](eng::Vec2 p) { return nlohmann::json::array({static_cast<double>(p.x), static_cast<double>(p.y)}); };
    for (const eng::RawTouch& r : touches) {
        if (r.finger < 0 || r.finger > 9) continue;  // traces carry fingers 0 to 9
        Held& h = held_[r.finger];
        switch (r.kind) {
            case eng::RawTouch::Kind::Down:
                line(r.finger, "down", px(r.position));
                h = {true, r.position};
                break;
            case eng::RawTouch::Kind::Move:
                line(r.finger, "move", px(r.position));
                h.at = r.position;
                break;
            case eng::RawTouch::Kind::Up:
                // A trace's lift stays where the finger is; a lift somewhere
                // else is a move to there first, which the input treats the same.
                if (r.hasPosition && (!h.down || r.position != h.at)) line(r.finger, "move", px(r.position));
                line(r.finger, "up", true);
                // Forgets the finger, so a later lift with a position but no new down writes its
                // move first.
                h = {};
                break;
        }
    }
    // Hands the lines to the system after each batch, so they are not lost in the buffer if the
    // program dies.
    std::fflush(file_);
}

FrameHashWriter::~FrameHashWriter() {
    if (file_) std::fclose(file_);
}

bool FrameHashWriter::Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void FrameHashWriter::AfterFrame(eng::Engine& e) {
    if (!file_) return;
    // Padded to 16 lower-case digits, the one form ReadFrameHashes accepts.
    std::fprintf(file_, "%" PRId64 " %016" PRIx64 "\n", e.frameCount(), StateHash(e));
}

// Appends to `out` without clearing it; on a malformed line the pairs read before it stay there.
bool ReadFrameHashes(const std::string& path, std::vector<std::pair<int64_t, uint64_t>>& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty()) continue;
        std::istringstream ss(text);
        int64_t frame;
        std::string hex;
        // Sixteen digits of 4 bits fill the 64-bit value exactly, so the shifts below lose
        // nothing.
        if (!(ss >> frame >> hex) || hex.size() != 16) return false;
        uint64_t h = 0;
        for (char c : hex) {
            const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (v < 0) return false;
            h = h << 4 | static_cast<uint64_t>(v);
        }
        out.emplace_back(frame, h);
    }
    return true;
}

// Compares by position, frame number and hash together: frame 5 against frame 6 at the same place
// returns 5. If one list is the start of the other, the result is the first extra frame; -1 means
// they are equal.
int64_t FirstDivergingFrame(const std::vector<std::pair<int64_t, uint64_t>>& a,
                            const std::vector<std::pair<int64_t, uint64_t>>& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return std::min(a[i].first, b[i].first);
    if (a.size() == b.size()) return -1;
    return a.size() > n ? a[n].first : b[n].first;
}

}  // namespace app
