#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The program's one error: a value with its message, as the user reads it.
// Commands throw it inside a TuneException; Guarded turns what leaves a
// command back into the value, and a face shows it (WithPeriod, a box with
// the error icon captioned with the application title).
struct TuneError {
    enum class Kind {
        ListIndex,   // a line of the tune table asked for that is not there
        OutOfMemory, // memory ran out, or a command found beforehand that it would
        Refused,     // the table refused a change ("=" in a note), or a command its input
        Open,        // a file could not be opened
        Create,      // a file could not be created
        Read,        // a file could not be read to its end
        Write,       // a file could not be written
        Unknown,     // something that is none of ours left a command: no message
    };
    Kind kind = Kind::Refused;
    std::string message;

    bool operator==(const TuneError &) const = default;
};

// The fixed texts; the file texts are followed by the path as given.
inline constexpr std::string_view ListIndexErrorFormat = "List index out of bounds (%d)";
inline constexpr std::string_view OutOfMemoryMessage = "Out of memory";
inline constexpr std::string_view KeyEqualsMessage = "Key may not contain equals sign (\"=\")";
inline constexpr std::string_view OpenErrorText = "Cannot open file ";
inline constexpr std::string_view CreateErrorText = "Cannot create file ";
inline constexpr std::string_view ReadErrorText = "Stream read error";
inline constexpr std::string_view WriteErrorText = "Stream write error";

// "List index out of bounds (5)" for line index 5.
TuneError ListIndexError(std::ptrdiff_t index);
TuneError OutOfMemoryError();
TuneError KeyEqualsError();
TuneError OpenError(std::string_view path);
TuneError CreateError(std::string_view path);
TuneError ReadError();
TuneError WriteError();
// Any other refusal, with its own message.
TuneError RefusedError(std::string message);

// The exception that carries a TuneError out of a command.
class TuneException : public std::exception {
public:
    explicit TuneException(TuneError error) : m_error(std::move(error)) {}
    const TuneError &error() const noexcept { return m_error; }
    const std::string &message() const noexcept { return m_error.message; }
    const char *what() const noexcept override { return m_error.message.c_str(); }

private:
    TuneError m_error;
};

[[noreturn]] inline void ThrowListIndexError(std::ptrdiff_t index) { throw TuneException(ListIndexError(index)); }

// Runs a command to its end or to the first exception that leaves it: a
// TuneException gives its error, std::bad_alloc and std::length_error "Out
// of memory", anything else an error without a message. Nothing is shown here; what the command
// changed before the throw stays changed.
std::optional<TuneError> Guarded(const std::function<void()> &command);
