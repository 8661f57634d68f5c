#pragma once

#include <string>
#include <string_view>

// The line rule of a tune: a line is note "=" duration. The note is the text
// before the first "=" (empty when there is none); the duration is the text
// after it, or the whole line when there is no "=". Standard C++ only, so the
// road to the device can read lines without the table.

inline std::string_view NoteOf(std::string_view line)
{
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}

inline std::string_view DurationOf(std::string_view line)
{
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? line : line.substr(eq + 1);
}

inline std::string JoinLine(std::string_view note, std::string_view duration)
{
    std::string line;
    line.reserve(note.size() + 1 + duration.size());
    return line.append(note).append(1, '=').append(duration);
}
