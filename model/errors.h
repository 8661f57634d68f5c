#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The program's own exceptions. Commands throw them; the window shows them
// with ReportException in one place and goes on.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// A line of the tune table was asked for that is not there.
class EStringListError : public Exception {
public:
    using Exception::Exception;
};

// The class library's words for an allocation that failed.
inline const char *const OutOfMemoryMessage = "Out of memory";

// Memory ran out, or a command found beforehand that it would.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception(QString::fromLatin1(OutOfMemoryMessage)) {}
};

inline const char *const ListIndexErrorFormat = "List index out of bounds (%1)";

[[noreturn]] inline void ThrowListIndexError(qsizetype index)
{
    throw EStringListError(QString::fromLatin1(ListIndexErrorFormat).arg(index));
}
