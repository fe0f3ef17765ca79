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

}  // namespace eng::io
