/*
 * Reads finger input written as one JSON object per line and replays it through callbacks as frame
 * times pass. Parsing checks form and ranges only; object paths stay text until their entry falls
 * due and are looked up then. A down, move or up is passed on at once, while a press or drag
 * becomes an active gesture that later frames finish. The player expects entries in time order and
 * rising frame times.
 */
#include "app/trace.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/game_driver.h"
#include "engine/io/json_depth.h"

namespace app {

namespace {
// Keys a line may hold, as scene files do: a misspelt one is refused rather
// than silently ignored.
bool UnknownKey(const nlohmann::json& j, std::initializer_list<const char*> known, std::string& key) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool ok = false;
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) {
            key = it.key();
            return true;
        }
    }
    return false;
}

// Success leaves err as it was, so after reading both ends of a drag a failure of the first still
// shows.
bool ReadTarget(const nlohmann::json& j, TraceTarget& t, std::string& err) {
    if (j.is_string()) {
        t.isPath = true;
        t.path = j.get<std::string>();
        if (t.path.empty()) {
            err = "empty object path";
            return false;
        }
        return true;
    }
    if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
        const double x = j[0].get<double>(), y = j[1].get<double>();
        if (!std::isfinite(x) || !std::isfinite(y)) {
            err = "screen point is not finite";
            return false;
        }
        // The game works in floats: a larger pixel would reach it as infinity.
        constexpr double kFloatMax = std::numeric_limits<float>::max();
        if (std::fabs(x) > kFloatMax || std::fabs(y) > kFloatMax) {
            err = "screen point " + j.dump() + " is beyond the range of a float";
            return false;
        }
        t.pixels = {static_cast<float>(x), static_cast<float>(y)};
        return true;
    }
    err = "expected an object path or [x, y] pixels, got " + j.dump();
    return false;
}
}  // namespace

// Good lines are appended even when others fail. The result covers only errors added by this call,
// not those already in the list.
bool ParseTrace(const std::string& text, const std::string& fileName, std::vector<TraceEntry>& out,
                std::vector<std::string>& errors) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    const size_t before = errors.size();
    while (std::getline(in, line)) {
        ++lineNo;
        // Blank lines still count towards lineNo, so messages match the file; \r covers CRLF line
        // ends.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto fail = [&](const std::string& m) { errors.push_back(fileName + ":" + std::to_string(lineNo) + ": " + m); };
        if (eng::io::JsonDepth(line) > eng::io::kMaxJsonDepth) {
            fail("nested more than " + std::to_string(eng::io::kMaxJsonDepth) + " levels deep");
            continue;
        }
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            fail("not a JSON object");
            continue;
        }
        TraceEntry e;
        if (std::string key; UnknownKey(j, {"t", "finger", "down", "move", "up", "drag", "press"}, key)) {
            fail("unknown key \"" + key + "\" (a line holds \"t\", \"finger\" and one of \"down\", \"move\", "
                 "\"up\", \"drag\", \"press\")");
            continue;
        }
        if (!j.contains("t") || !j["t"].is_number() || !std::isfinite(j["t"].get<double>()) || j["t"].get<double>() < 0) {
            fail("\"t\" must be a time in seconds, 0 or more");
            continue;
        }
        e.t = j["t"].get<double>();
        if (j.contains("finger")) {
            // Compared as 64 bits before narrowing: 4294967296 could otherwise turn into finger 0.
            if (!j["finger"].is_number_integer() || j["finger"].get<int64_t>() < 0 || j["finger"].get<int64_t>() > 9) {
                fail("\"finger\" must be an integer from 0 to 9");
                continue;
            }
            e.finger = j["finger"].get<int>();
        }
        std::string err;
        int kinds = 0;
        // A line with both "down" and "up" counts 2, one with only "t" counts 0. Exactly one is
        // left, so the last else below can only be a drag.
        for (const char* k : {"down", "move", "up", "drag", "press"}) kinds += j.contains(k) ? 1 : 0;
        if (kinds != 1) {
            fail("expected exactly one of \"down\", \"move\", \"up\", \"drag\", \"press\"");
            continue;
        }
        if (j.contains("down")) {
            e.kind = TraceEntry::Kind::Down;
            if (!ReadTarget(j["down"], e.target, err)) fail("down: " + err);
        } else if (j.contains("move")) {
            e.kind = TraceEntry::Kind::Move;
            if (!ReadTarget(j["move"], e.target, err)) fail("move: " + err);
        } else if (j.contains("up")) {
            e.kind = TraceEntry::Kind::Up;
        } else if (j.contains("press")) {
            e.kind = TraceEntry::Kind::Press;
            if (!ReadTarget(j["press"], e.target, err)) fail("press: " + err);
        } else {
            e.kind = TraceEntry::Kind::Drag;
            const auto& d = j["drag"];
            if (!d.is_object() || !d.contains("from") || !d.contains("to")) {
                fail("drag: expected {\"from\", \"to\", \"seconds\"}");
                continue;
            }
            if (std::string key; UnknownKey(d, {"from", "to", "seconds"}, key)) {
                fail("drag: unknown key \"" + key + "\" (expected \"from\", \"to\", \"seconds\")");
                continue;
            }
            if (!ReadTarget(d["from"], e.target, err)) fail("drag from: " + err);
            if (!ReadTarget(d["to"], e.to, err)) fail("drag to: " + err);
            e.seconds = 0.5;
            if (d.contains("seconds")) {
                if (!d["seconds"].is_number() || !(d["seconds"].get<double>() >= 0) ||
                    !std::isfinite(d["seconds"].get<double>())) {
                    fail("drag seconds must be 0 or more");
                    continue;
                }
                e.seconds = d["seconds"].get<double>();
            }
        }
        // A target that failed has already been reported through fail; this only keeps its
        // half-filled entry out of the list.
        if (!err.empty()) continue;
        out.push_back(e);
    }
    // Stable, so entries with equal times keep their file order: a down and an up both at 1.0 must
    // not swap. Entries already in out are sorted in too.
    std::stable_sort(out.begin(), out.end(), [](const TraceEntry& a, const TraceEntry& b) { return a.t < b.t; });
    return errors.size() == before;
}

TracePlayer::TracePlayer(std::vector<TraceEntry> entries, TraceSink sink)
    : entries_(std::move(entries)), sink_(std::move(sink)) {}

// Running out of entries is not enough: a last press or drag still needs frames to lift its
// finger.
bool TracePlayer::finished() const { return next_ >= entries_.size() && active_.empty(); }

bool TracePlayer::Resolve(const TraceTarget& t, eng::Vec2& px) {
    if (!t.isPath) {
        px = t.pixels;
        return true;
    }
    if (sink_.resolve && sink_.resolve(t.path, px)) return true;
    if (sink_.warn) sink_.warn("trace: nothing at \"" + t.path + "\"");
    return false;
}

void TracePlayer::BeforeFrame(double frameTime) {
    // Gestures in progress first: a drag moves, a press releases.
    for (size_t i = 0; i < active_.size();) {
        Active& a = active_[i];
        if (a.pressRelease) {
            sink_.up(a.finger);
            // The next gesture slides into slot i, so i stays put.
            active_.erase(active_.begin() + static_cast<long>(i));
            continue;
        }
        // A 0.5 s drag begun at 2.0 is half way at 2.25. Zero seconds skips the division and
        // reaches the end on the first frame after the touch.
        double k = a.seconds > 0 ? std::clamp((frameTime - a.start) / a.seconds, 0.0, 1.0) : 1.0;
        if (k > 1.0 - 1e-6) k = 1.0;  // frame times are sums of steps and drift
        sink_.move(a.finger, a.from + (a.to - a.from) * static_cast<float>(k));
        if (k >= 1.0) {
            // Lift on the frame after the finger reached the end.
            a.pressRelease = true;
        }
        ++i;
    }
    // Takes every entry that has come due, so a long frame may play several. next_ only moves
    // forward, which is why the entries must be sorted.
    while (next_ < entries_.size() && entries_[next_].t <= frameTime + 1e-9) {
        const TraceEntry& e = entries_[next_++];
        eng::Vec2 px;
        switch (e.kind) {
            case TraceEntry::Kind::Down:
                if (Resolve(e.target, px)) sink_.down(e.finger, px);
                break;
            case TraceEntry::Kind::Move:
                if (Resolve(e.target, px)) sink_.move(e.finger, px);
                break;
            case TraceEntry::Kind::Up: sink_.up(e.finger); break;
            case TraceEntry::Kind::Press:
                if (Resolve(e.target, px)) {
                    sink_.down(e.finger, px);
                    // Added after the loop over active gestures has run, so the release comes on
                    // the next frame and the touch lasts one whole frame.
                    active_.push_back({e.finger, frameTime, 0, px, px, true});
                }
                break;
            case TraceEntry::Kind::Drag: {
                eng::Vec2 to;
                // Both ends are resolved before the finger goes down, so a missing end sends no
                // touch at all. The end is fixed here: the drag doesn't follow an object that
                // moves later.
                if (Resolve(e.target, px) && Resolve(e.to, to)) {
                    sink_.down(e.finger, px);
                    // Timed from this frame rather than from the entry's t, so a late start
                    // doesn't shorten the drag.
                    active_.push_back({e.finger, frameTime, e.seconds, px, to, false});
                }
                break;
            }
        }
    }
}

// The callbacks hold game by reference, so it must outlive the sink. warn stays unset; unless the
// caller fills it in, paths that don't resolve are skipped silently.
TraceSink SinkInto(GameDriver& game) {
    TraceSink sink;
    sink.down = [&game](int f, eng::Vec2 p) { game.Down(f, p); };
    sink.move = [&game](int f, eng::Vec2 p) { game.Move(f, p); };
    sink.up = [&game](int f) { game.Up(f); };
    sink.resolve = [&game](const std::string& path, eng::Vec2& px) { return game.ScreenPoint(path, px); };
    return sink;
}

}  // namespace app
