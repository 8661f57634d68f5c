#pragma once

// Terminals that are never a tone device: the system console and the
// terminal of a running session. A frame sent there lands on someone's
// screen, and its settings would be left at 2400 baud.

#include <optional>
#include <string_view>
#include <sys/types.h>
#include <vector>

inline constexpr std::string_view SystemConsoleText = "the system console";
inline constexpr std::string_view SessionTerminalText = "the terminal of a running session";

// The device numbers of what the system uses now. Read afresh for each
// download; tests pass their own.
struct TerminalFacts {
    std::vector<dev_t> consoles;
    std::vector<dev_t> sessionTerminals;
};

// The active consoles as the kernel lists them (/sys/class/tty/console/active,
// a virtual terminal followed to the one in front), and the controlling
// terminals of session leaders (/proc/PID/stat): for a list of ports, each
// looked at without being opened.
TerminalFacts ReadTerminalFacts();
// The consoles alone: a few small files, no scan.
TerminalFacts ReadConsoleFacts();

// Whether the terminal open on `fd` is the controlling terminal of a
// session, as the kernel tells it: a child in a session of its own and
// without a terminal asks to take it (TIOCSCTTY, never stealing it) and
// gives it back at once. Nothing when no such child can be made.
std::optional<bool> HasSession(int fd);

// Why a device with this device number is refused, if it is.
std::optional<std::string_view> ForbiddenTerminal(dev_t device, const TerminalFacts &facts);
