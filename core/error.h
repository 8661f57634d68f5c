#pragma once

#include <exception>
#include <string>
#include <utility>

// The one error of the tune's behaviour and its files: what went wrong, and
// the message to show, complete.
struct TuneError {
    enum class Kind { ListIndex, OutOfMemory, Refused, Open, Create, Read, Write };
    Kind kind;
    std::string message;
};

// A TuneError on its way out of a command.
class TuneException : public std::exception {
public:
    explicit TuneException(TuneError error) : m_error(std::move(error)) {}
    const TuneError &error() const noexcept { return m_error; }
    const char *what() const noexcept override { return m_error.message.c_str(); }

private:
    TuneError m_error;
};
