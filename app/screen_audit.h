#pragma once
// The screen audit (`gridlight --headless --screen-audit`): every stage of
// the build and the random mode, at three screen shapes and four moments of
// a stage, drawn offscreen and checked as a player would look at it:
//   - every visible text against the pixels behind it (WCAG contrast:
//     4.5:1, 3:1 for large text), and inside its own box;
//   - no two elements of the UI over each other, and none over the station
//     or a house, unless an element is meant to be (UiOverlay), or one is
//     inside the other in the hierarchy;
//   - every button at least 48 CSS px on a phone;
//   - nothing outside the screen.
// The audit knows no element by name: whatever the scenes put on the screen
// is checked.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace app {

struct ScreenShape {
    std::string name;     // "9:16"
    int width, height;    // pixels of the picture
    float cssPerPixel;    // CSS px per pixel (phones: a 390 CSS px wide screen)
    bool phone;
};
const std::vector<ScreenShape>& AuditShapes();

struct AuditFinding {
    std::string stage, shape, moment, path, what;
    std::string Line() const;
};

// The checks of one picture. `background` is the frame drawn with every
// text left out (RGBA, top row first, the input's screen size); the UI's
// state is read from `e` as it is now. Findings are appended.
struct AuditScreen {
    std::string stage, shape, moment;
    ScreenShape size;
};
void AuditPicture(eng::Engine& e, const AuditScreen& where, const std::vector<uint8_t>& background,
                  std::vector<AuditFinding>& out);

// Relative luminance and contrast ratio as WCAG 2 defines them (sRGB 0..1).
float RelativeLuminance(float r, float g, float b);
float ContrastRatio(float la, float lb);

// The whole audit over the build in `assets`: prints one line per finding
// and the summary line to standard output. Returns the exit code (0 when
// nothing was found, 1 with findings, 2 when it could not run).
int RunScreenAudit(const std::string& assets, uint64_t seed);

}  // namespace app
