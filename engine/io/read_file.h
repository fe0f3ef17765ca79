#pragma once
// Whole files in one read, through C stdio rather than <fstream>: file
// streams bring the C++ locale machinery with them, which is a large part of
// the browser's download and does nothing for a game that reads bytes.
#include <string>

namespace eng::io {

// The file's bytes into `out`; false (and `out` empty) when it cannot be
// opened or read to its end.
bool ReadFile(const std::string& path, std::string& out);

// Whether a file at `path` opens for reading.
bool CanRead(const std::string& path);

// Where part of the assets arrives after start-up (the browser's page fetches
// the stages and prefabs once its first frame is drawn), the host sets
// `bringIn`: a file that is not there makes it bring them in at once, and the
// file is looked for once more. It says whether any came. Nothing set (every
// native build) means every file is there from the start.
void SetLateFiles(bool (*bringIn)());

}  // namespace eng::io
