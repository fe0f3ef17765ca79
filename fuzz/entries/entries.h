#pragma once
// What each fuzz target does with one input. The same functions replay the
// inputs kept under fuzz/regressions/ in the ordinary test binary, so a fault
// found once stays fixed.
//
// Each returns an empty string when the input was handled soundly (accepted
// or refused with errors), or a description of the rule it broke. Crashes and
// sanitizer reports need no description: they stop the process.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A scene followed by up to three prefabs, separated by lines "%%":
//   <scene / prefab f0>\n%%\n<prefab f1>\n%%\n<prefab f2>\n%%\n<prefab f3>
// The first part is loaded both as a scene file and as the prefab "f0"; the
// shipped prefabs sit beside the fuzzed ones. What loads is built and
// dumped.
std::string SceneInput(const uint8_t* data, size_t size);

// A stage file, optionally followed by a line "%%" and a touch script:
// loaded as `gridlight --scene-file` loads it (the shipped build, prefabs
// and materials beside it), woken and played for a few hundred frames with
// the scripted touches and then the autoplay player, twice; the two
// sessions must end in the same state, with every number finite.
std::string PlayInput(const uint8_t* data, size_t size);

// A trace (JSON lines) played into the touch demonstration scene.
std::string TraceInput(const uint8_t* data, size_t size);

// Raw touch events, 10 bytes each (kind, finger, x and y as raw float bits,
// so NaN, infinities and off-screen points come up), fed to the input system
// of the touch demonstration scene over several frames.
std::string TouchInput(const uint8_t* data, size_t size);

// The bytes as a settings store file (optionally "\0WAL\0" then a log file):
// opened, read, written, reopened.
std::string StoreInput(const uint8_t* data, size_t size);

}  // namespace fuzz
