#pragma once

// The download without a window: the second caller of the road, beside the
// window's. Standard C++ only, so the Windows command-line downloader runs
// the very same code.

#include <iosfwd>
#include <span>
#include <string>

// Exit status of a download from the command line.
constexpr int ExitSent = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Checks rows 1 to 32 of the tune given by its lines and, when all pass,
// sends it to `device`. Every refused cell gives a line "row R: MESSAGE" on
// `err`, and a tune shorter than 32 rows "row R: missing (the tune has N
// rows; 32 are sent)"; then nothing is sent. The last line is "Data Sent."
// on `out` or the failure on `err`; `verbose` puts the stage texts on `out`
// first. Output that cannot be written does not stop the download; it is
// told on `err` where that still works. Returns ExitSent or ExitFailed.
int DownloadWithoutWindow(std::span<const std::string> lines, const std::string &device, bool verbose,
                          std::ostream &out, std::ostream &err);
