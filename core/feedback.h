#pragma once

#include <cstdint>
#include <string_view>

// Message box flags and answers, with the values the commands pass around.
constexpr std::uint32_t MB_OK = 0x0;
constexpr std::uint32_t MB_YESNO = 0x4;
constexpr std::uint32_t MB_ICONERROR = 0x10;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// What a command reports to while it runs: the user's message boxes and the
// status line. Texts are UTF-8. The window passes its own in, the command
// line its console, tests a recorder; this is all the road knows of them.
class Feedback {
public:
    // Shows a modal box and returns the button pressed, or 0 when no box
    // can be shown.
    virtual int messageBox(std::string_view text, std::string_view caption, std::uint32_t flags) = 0;
    // Replaces the whole text of the status line.
    virtual void status(std::string_view text) = 0;

protected:
    ~Feedback() = default;
};
