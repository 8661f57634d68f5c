#pragma once

#include <string_view>

// The question both windows ask before New throws the tune away, and the
// caption of every question's box (Yes/No, Box::YesNo). The question before
// changes are lost is the document's (document/document.h).
inline constexpr std::string_view WarningCaption = "Warning";
// New, before the table is emptied.
inline constexpr std::string_view EraseQuestion = "Do you wish to erase all data";
