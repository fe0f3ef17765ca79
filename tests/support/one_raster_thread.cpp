// Mesa's software rasteriser starts one worker thread per core. At exit the
// leak checker stops and scans every thread, and on large machines that scan
// of the idle driver workers crashed the checker after every test had passed.
// Test pictures are small, ctest already runs one process per core, and the
// pixels do not depend on the thread count, so every test process (and the
// gridlight runs it starts) rasterises on its own thread: the same on a
// 2-core laptop and a 64-core CI box. An explicit LP_NUM_THREADS still wins.
#include <cstdlib>

namespace {
const bool kOneRasterThread = [] {
    ::setenv("LP_NUM_THREADS", "0", /*overwrite=*/0);
    return true;
}();
}  // namespace
