#pragma once

#include <string>
#include <string_view>

// The application's title, from the executable's path (UTF-8): its file
// name without its folder (after the last "/" or "\") and without
// everything from its first ".", every character after the first in lower
// case, at most 255 characters. Lower case covers ASCII, Latin-1 and the
// other European letters of Latin Extended-A, Greek and Cyrillic.
std::string ApplicationTitleFrom(std::string_view executablePath);

// An error message as its box shows it: "." appended when the message is
// not empty and its last character's code is above that of ".".
std::string WithPeriod(std::string_view message);
