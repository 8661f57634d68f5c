#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

// The program's one error: a value with its message, as the user reads it.
// Commands throw it inside a TuneException.
struct TuneError {
    enum class Kind {
        ListIndex,   // a line of the tune table asked for that is not there
        OutOfMemory, // memory ran out, or a command found beforehand that it would
        Refused,     // the table refused a change, or a command its input
        Open,        // a file could not be opened
        Create,      // a file could not be created
        Read,        // a file could not be read to its end
        Write,       // a file could not be written
    };
    Kind kind = Kind::Refused;
    std::string message;

    bool operator==(const TuneError &) const = default;
};

// The file texts, followed by the path as given.
inline constexpr std::string_view OpenErrorText = "Cannot open file ";
inline constexpr std::string_view CreateErrorText = "Cannot create file ";
inline constexpr std::string_view ReadErrorText = "Stream read error";
inline constexpr std::string_view WriteErrorText = "Stream write error";

TuneError OutOfMemoryError();
TuneError OpenError(std::string_view path);
TuneError CreateError(std::string_view path);
TuneError ReadError();
TuneError WriteError();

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
