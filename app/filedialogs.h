#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

// The file dialogs of the Open and Save commands: Qt's own dialog (not the
// desktop's), one filter for RTN files, default suffix RTN, any file name
// accepted whether it exists or not, no overwrite question of its own
// (the document asks), modal. Each
// remembers the full path of its own last use that ended with a file and
// offers it the next time.
class TuneFileDialog {
public:
    enum Kind { Open, Save };

    static inline const QString DefaultExt = QStringLiteral("RTN");

    TuneFileDialog(Kind kind, QWidget *owner) : m_kind(kind), m_owner(owner) {}

    // Runs the dialog, offering `offered` when given, else its last file;
    // true when it ended with a file, whose full path is then FileName().
    // On false nothing has changed.
    bool Execute(const QString &offered = {});
    QString FileName() const { return m_fileName; }

    // The one entry of the type list, as shown, and its filter.
    QString filterLabel() const;
    QString nameFilter() const;

private:
    Kind m_kind;
    QPointer<QWidget> m_owner;
    QString m_fileName;
};
