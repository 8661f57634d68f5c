#pragma once

// Between the tune file's common part (tunefile.cpp) and its platform
// backends (*_posix.cpp, *_win32.cpp). Not for use outside files/.

#include "files/tunefile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tunefile_detail {

TuneException openError(const std::string &path);
TuneException createError(const std::string &path);
TuneException readError();
TuneException writeError();
TuneException outOfMemory();

// Whether a UTF-8 path stands for exactly one file: valid UTF-8, no zero
// byte, and no replacement character, which stands for bytes some earlier
// step could not read and so names another file.
bool isExactName(std::string_view path);

// The memory the program may still take, in bytes; -1 when it is not known.
std::int64_t availableMemory();
// Refuses, before anything is allocated, what would leave too little for
// the rest of the program and the system. Throws OutOfMemory.
void requireMemory(std::int64_t bytes);

// The whole content of the plain file at path (an exact name).
std::string readWholeFile(const std::string &path);

// Puts the text that produce hands to its writer in the place of path (an
// exact name), or nowhere when anything fails. Unless `replace`, only where
// nothing has the name, not even a link: false, and nothing written, when
// the name is taken.
using TextWriter = std::function<void(std::string_view)>;
bool writeFile(const std::string &path, const std::function<void(const TextWriter &)> &produce, bool replace);

// The names of the file writeFile would replace; 0 when there is none.
std::ptrdiff_t targetNames(const std::string &path);

} // namespace tunefile_detail
