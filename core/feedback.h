#pragma once

#include <cstdint>
#include <string_view>

// Message box flags, with the values of the Windows flags the commands pass
// around. In a namespace, so that <windows.h> and its macros can stand beside it.
namespace Box {
inline constexpr std::uint32_t Ok = 0x0;
inline constexpr std::uint32_t YesNoCancel = 0x3;
inline constexpr std::uint32_t YesNo = 0x4;
inline constexpr std::uint32_t IconError = 0x10;
// The parts of the flags that choose the buttons and the icon.
inline constexpr std::uint32_t ButtonsMask = 0xF;
inline constexpr std::uint32_t IconMask = 0xF0;
} // namespace Box

// The button a box was closed with, with the values of the Windows ones;
// None when no box could be shown.
// A YesNoCancel box asks whether to save: a face may name its buttons
// Save, Don't Save and Cancel, in the platform's words, Yes the default.
enum class Answer { None = 0, Ok = 1, Cancel = 2, Yes = 6, No = 7 };

// What a command reports to while it runs: the user's message boxes and the
// status line. Texts are UTF-8. The window passes its own in, the command
// line its console, tests a recorder; this is all the road knows of them.
class Feedback {
public:
    // Shows a modal box and returns the button pressed, or Answer::None
    // when no box can be shown.
    virtual Answer messageBox(std::string_view text, std::string_view caption, std::uint32_t flags) = 0;
    // Replaces the whole text of the status line.
    virtual void status(std::string_view text) = 0;

protected:
    ~Feedback() = default;
};
