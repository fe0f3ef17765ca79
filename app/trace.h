#pragma once
// Scripted input traces: JSON lines, each applied at the start of the first
// frame whose time is at or after its "t".
//
//   {"t": 1.0, "down": "Station/Node"}          finger 0 presses
//   {"t": 1.1, "move": [600, 900]}               finger 0 moves
//   {"t": 1.5, "up": true}                       finger 0 lifts where it is
//   {"t": 2.0, "drag": {"from": "A", "to": [1, 2], "seconds": 0.5}}
//   {"t": 3.0, "press": "HUD/Upgrades/StationButton"}
//   {"t": 4.0, "finger": 1, "down": [100, 100]}
//
// A target is screen pixels [x, y] (origin bottom-left) or an object path.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace app {
class GameDriver;
}

namespace app {

struct TraceTarget {
    bool isPath = false;
    std::string path;
    eng::Vec2 pixels{0, 0};
};

struct TraceEntry {
    enum class Kind { Down, Move, Up, Drag, Press };
    double t = 0;
    int finger = 0;
    Kind kind = Kind::Down;
    TraceTarget target;  // down, move, press; drag "from"
    TraceTarget to;      // drag
    double seconds = 0;  // drag
};

// Parses a whole trace; every bad line is reported as "file:line: message".
bool ParseTrace(const std::string& text, const std::string& fileName, std::vector<TraceEntry>& out,
                std::vector<std::string>& errors);

// What the trace player drives: the scripted finger source, and a resolver
// that turns object paths into screen points (false when nothing is there).
struct TraceSink {
    std::function<void(int finger, eng::Vec2 px)> down;
    std::function<void(int finger, eng::Vec2 px)> move;
    std::function<void(int finger)> up;
    std::function<bool(const std::string& path, eng::Vec2& px)> resolve;
    std::function<void(const std::string& message)> warn;
};

// A sink that touches the driven game and finds its objects on screen (the
// warning is left to the caller).
TraceSink SinkInto(GameDriver& game);

class TracePlayer {
public:
    TracePlayer(std::vector<TraceEntry> entries, TraceSink sink);
    // Call before the frame whose time will be `frameTime`.
    void BeforeFrame(double frameTime);
    bool finished() const;

private:
    struct Active {
        int finger;
        double start, seconds;
        eng::Vec2 from, to;
        bool pressRelease;  // a press: release on the following frame
    };
    bool Resolve(const TraceTarget& t, eng::Vec2& px);
    std::vector<TraceEntry> entries_;
    size_t next_ = 0;
    std::vector<Active> active_;
    TraceSink sink_;
};

}  // namespace app
