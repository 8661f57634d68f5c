#pragma once

// The download without a window: the second caller of the road, beside the
// window's, for `tunvale --download` and tunvale-cli alike. Standard C++.

#include <functional>
#include <iosfwd>
#include <span>
#include <string>

#include "cli/commandline.h"

class StopRequest;

// Exit status of a download from the command line; a download that a
// signal ended between two bytes exits with 128 + the signal's number.
constexpr int ExitSent = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitSignalBase = 128;

// Checks rows 1 to 32 of the tune given by its lines and, when all pass,
// sends it to `device`. Every refused cell gives a line "row R: MESSAGE" on
// `err`, and a tune shorter than 32 rows "row R: missing (the tune has N
// rows; 32 are sent)"; then nothing is sent. The last line is "Data Sent."
// on `out` or the failure on `err`; `verbose` puts the stage texts on `out`
// before it. Nothing is written while the frame is sent, so output that
// nobody reads cannot hold up a byte: what is printed is what the device
// was sent. Output that cannot be written is told on `err` where that still
// works. `stop` is looked at before every byte. Returns the exit status.
int DownloadWithoutWindow(std::span<const std::string> lines, const std::string &device, bool verbose,
                          std::ostream &out, std::ostream &err, const StopRequest *stop = nullptr);

// The device a download goes to, from the --port value (nothing when it was
// not given): each program has its own rule.
using PortChooser = std::function<std::string(const std::optional<std::string> &portOption)>;

// Everything the command line asks for but the window: help, version, bad
// usage, and the download of a tune file (read as Open reads it), which
// SIGINT, SIGTERM and SIGHUP (on Windows Ctrl+C and a closed console) end
// between two bytes. Returns the exit status.
int RunCommandLine(const CommandLine &line, const ProgramSyntax &syntax, const char *version,
                   const PortChooser &choosePort, std::ostream &out, std::ostream &err);
