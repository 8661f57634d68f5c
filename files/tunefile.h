#pragma once

// The tune file: one reader and one writer, on standard C++ with a backend
// per platform (files/*_posix.cpp, files/*_win32.cpp). Paths are UTF-8.
// Failures are TuneException (core/error.h) with its file texts.

#include "core/error.h"
#include "core/linestore.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What a read gives: the lines, and when the byte rule did not keep the
// file whole (a zero byte, a UTF-16 file), the sentence that says so.
struct TuneFileRead {
    LineStore lines;
    std::optional<std::string> cutWarning;
};

// The file's lines. Only a plain file is read, to its end, also one that
// reports no size (the files of /proc); pipes and devices are refused
// unopened. The whole file is read before anything is handed back, and a
// file whose table would not fit in the memory there is is refused before
// it is read. A name that does not stand for exactly one file (bytes that
// are not UTF-8, a replacement character, a zero byte) is refused, and so
// is a link, the last name's or a folder's, that the save would refuse.
// Throws TuneException: Open, Read or OutOfMemory.
TuneFileRead ReadTuneFile(const std::string &path);

// Writes every line followed by CR LF, nothing before or after. The text
// goes to a new file in the target's folder, which replaces the target only
// once all of it is on disk; an existing file keeps its owner (where
// allowed) and its permission bits. Through a symbolic link the link's
// target is written, but never through a link, the last name's or a
// folder's, that the kernel's protected_symlinks rule would refuse. Throws TuneException: Create or Write.
void SaveTuneFile(const LineStore &lines, const std::string &path);

// The same as a new file only: false, and nothing written, when the name is
// taken, even when it is taken while the text is written.
bool SaveNewTuneFile(const LineStore &lines, const std::string &path);

// How many names (hard links) the file a save of `path` would replace has:
// 0 when there is none. A save gives the chosen name a file of its own, so
// the other names keep the old text.
std::ptrdiff_t SavedFileNames(const std::string &path);

// The questions a Save asks first, or nothing when there is nothing to ask:
// about a table whose file was cut when it was opened, and about a file
// with several names, which the save would split.
std::optional<std::string> CutSaveQuestion(const std::optional<std::string> &cutWarning);
std::optional<std::string> SplitSaveQuestion(const std::string &path);

// The byte rules of the format, without the file (files/tunetext.h).
TuneFileRead ParseTuneText(std::string text);
// Each line's bytes and CR LF, handed to write in pieces of at most
// TuneTextChunk bytes, so a save needs no second copy of the table.
inline constexpr std::ptrdiff_t TuneTextChunk = 1024 * 1024;
void WriteTuneText(const LineStore &lines, const std::function<void(std::string_view)> &write);
