#pragma once
// Recording what the autoplay player touched as an input trace (the JSON
// lines `--trace` reads), and a hash of the whole state every frame, so that
// a recorded run replayed on another build can be checked frame by frame.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"

namespace app {

// 64-bit FNV-1a of the state dump's bytes.
uint64_t StateHash(eng::Engine& e);

// Writes each touch as a trace line that the trace player applies on the
// same frame it happened: at the middle of that frame's step, so printing
// the time cannot move it to a neighbour.
class TraceRecorder {
public:
    TraceRecorder() = default;
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    bool Open(const std::string& path);
    // `frameStart` is the time before the frame the touches go into.
    void Record(const std::vector<eng::RawTouch>& touches, double frameStart, double dt);
    size_t lines() const { return lines_; }

private:
    std::FILE* file_ = nullptr;
    size_t lines_ = 0;
    struct Held {
        bool down = false;
        eng::Vec2 at{0, 0};
    };
    Held held_[10];
    void Line(const std::string& s);
};

// One line per frame: "<frame> <hash in hex>".
class FrameHashWriter {
public:
    FrameHashWriter() = default;
    ~FrameHashWriter();
    FrameHashWriter(const FrameHashWriter&) = delete;
    FrameHashWriter& operator=(const FrameHashWriter&) = delete;

    bool Open(const std::string& path);
    void AfterFrame(eng::Engine& e);

private:
    std::FILE* file_ = nullptr;
};

// Reads a frame-hash file; false when a line is not "<frame> <hex>".
bool ReadFrameHashes(const std::string& path, std::vector<std::pair<int64_t, uint64_t>>& out);

// The first frame on which two hash lists differ (or one ends early); -1
// when they are the same.
int64_t FirstDivergingFrame(const std::vector<std::pair<int64_t, uint64_t>>& a,
                            const std::vector<std::pair<int64_t, uint64_t>>& b);

}  // namespace app
