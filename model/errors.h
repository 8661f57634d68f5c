#pragma once

#include "core/error.h"

#include <QString>

// The file road's exception classes, as the core's one error: what leaves a
// command is a TuneException either way, and Guarded shows its message.
// They go once the file road throws TuneException itself.
class Exception : public TuneException {
public:
    explicit Exception(const QString &message) : Exception(TuneError::Kind::Refused, message) {}
    // As given: a file name that UTF-8 cannot hold whole is kept as it was.
    QString message() const { return m_message; }

protected:
    Exception(TuneError::Kind kind, const QString &message)
        : TuneException({kind, message.toStdString()}), m_message(message)
    {
    }

private:
    QString m_message;
};

// A line of the tune table was asked for that is not there.
class EStringListError : public Exception {
public:
    explicit EStringListError(const QString &message) : Exception(TuneError::Kind::ListIndex, message) {}
};

// Memory ran out, or a command found beforehand that it would.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception(TuneError::Kind::OutOfMemory, QString::fromUtf8(OutOfMemoryMessage.data(), qsizetype(OutOfMemoryMessage.size()))) {}
};
