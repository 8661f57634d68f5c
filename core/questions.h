#pragma once

#include <string_view>

// The questions both windows ask before a command throws work away, and the
// caption of their boxes (Yes/No, Box::YesNo).
inline constexpr std::string_view WarningCaption = "Warning";
// New, before the table is emptied.
inline constexpr std::string_view EraseQuestion = "Do you wish to erase all data";
// Before changes since the tune was started, opened or saved are lost.
inline constexpr std::string_view LoseChangesQuestion = "Do you wish to discard the changes to the tune";
