#pragma once

#include "model/errors.h"
#include "core/linestore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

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

// The file's lines. Only a plain file is read, to its end; the whole file
// is read before anything is handed back, so a failure leaves the caller's
// table as it was. A file whose table would not fit in the memory there is
// is refused before it is read. Raises EFOpenError, EReadError or
// EOutOfMemory.
LineStore LoadTuneFile(const QString &fileName);

// Writes every line followed by CR LF, nothing before or after. The file is
// replaced only once the whole text is on disk, keeping the permission bits
// of the file it replaces; through a symbolic link the link's target is
// written. Raises EFCreateError or EWriteError.
void SaveTuneFile(const LineStore &lines, const QString &fileName);

// The byte rules of the format, without the file.
// Reading: CR LF, a lone CR and a lone LF each end a line; a line end at the
// very end adds no empty line; a zero byte ends its line and everything
// behind it. The lines are spans of the text, which the store keeps.
LineStore ParseTuneText(QByteArray text);
// Writing: each line's bytes and CR LF, handed to write in pieces of at most
// TuneTextChunk bytes, so a save needs no second copy of the table.
inline constexpr qsizetype TuneTextChunk = 64 * 1024;
void WriteTuneText(const LineStore &lines, const std::function<void(QByteArrayView)> &write);
