#pragma once

#include "document/filedialogtypes.h"

#include <QPointer>
#include <QString>
#include <QWidget>

// The file dialogs of the Open and Save commands, and of Import and the two
// Exports: Qt's own dialog (not the desktop's), one filter for RTN files
// (for Import the tunes it reads, for Export WAV or RTTTL files), default
// suffix RTN (wav, rtttl; none for Import), any file name
// accepted whether it exists or not, no overwrite question of its own
// (the document asks), modal. Each
// remembers the full path of its own last use that ended with a file and
// offers it the next time.
class TuneFileDialog : public FileDialogKinds {
public:
    TuneFileDialog(Kind kind, QWidget *owner) : m_kind(kind), m_owner(owner) {}

    // Runs the dialog, offering `offered` when given, else its last file;
    // true when it ended with a file, whose full path is then FileName().
    // On false nothing has changed.
    bool Execute(const QString &offered = {});
    QString FileName() const { return m_fileName; }

    // The one entry of the type list, as shown, and its filter.
    QString filterLabel() const;
    QString nameFilter() const;
    QString defaultSuffix() const;

private:
    Kind m_kind;
    QPointer<QWidget> m_owner;
    QString m_fileName;
};
