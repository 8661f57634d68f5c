#pragma once

#include "tune/errors.h"

#include <QByteArray>
#include <QList>
#include <QString>

class TuneTable;

// Errors of the tune file commands. The messages are fixed texts; the ones
// with a file name carry the path exactly as the dialog returned it.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

class EWriteError : public Exception {
public:
    using Exception::Exception;
};

class EReadError : public Exception {
public:
    using Exception::Exception;
};

// Replaces the table's lines by the file's lines in one batch. The whole file
// is read before the table is touched, so a failure leaves it as it was.
// Raises EFOpenError or EReadError.
void LoadTuneFile(TuneTable &table, const QString &fileName);

// Writes every line followed by CR LF, nothing before or after. The file is
// replaced only once the whole text is on disk; through a symbolic link the
// link's target is written. Raises EFCreateError or EWriteError.
void SaveTuneFile(const TuneTable &table, const QString &fileName);

// The byte rules of the format, without the file.
// Reading: CR LF, a lone CR and a lone LF each end a line; a line end at the
// very end adds no empty line; a zero byte ends its line and everything
// behind it. The lines returned share the text's buffer, and the bytes that
// ended them are overwritten with zero bytes, so each line stays terminated.
QList<QByteArray> SplitTuneText(QByteArray text);
// Writing: each line's bytes and CR LF, in one buffer of the exact size.
QByteArray JoinTuneText(const QList<QByteArray> &lines);
