#pragma once

// The byte rules of the tune file: CR LF, a lone CR and a lone LF each end a
// line, so LF CR and CR CR end two with an empty line between; a last line
// without a line end counts; a line end at the very end adds no empty line;
// a zero byte ends its line and everything behind it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The lines of a file's text, without their line ends, each a string of its own.
std::vector<std::string> TuneLines(std::string_view text);

// Splits the text at data[0, size) into its lines in place, in one sweep:
// every byte of a line end becomes a zero byte, which ends its line, and
// where each line starts is appended to starts. data[size] must be a zero
// byte (as behind a std::string's text): it ends a last line without a line
// end. Before starts takes a new block, room(entries) is told its size in
// entries; it may throw to refuse. Gives where the lines end: at the first zero byte of
// the text, or at size.
template<typename Entry>
std::ptrdiff_t SplitTuneText(char *data, std::ptrdiff_t size, std::vector<Entry> &starts,
                             const std::function<void(std::ptrdiff_t)> &room);
extern template std::ptrdiff_t SplitTuneText(char *, std::ptrdiff_t, std::vector<std::uint32_t> &,
                                             const std::function<void(std::ptrdiff_t)> &);
extern template std::ptrdiff_t SplitTuneText(char *, std::ptrdiff_t, std::vector<std::uint64_t> &,
                                             const std::function<void(std::ptrdiff_t)> &);
