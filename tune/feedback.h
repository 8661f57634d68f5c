#pragma once

#include <QString>
#include <QtGlobal>

// Message box flags and answers, with the values the commands pass around.
constexpr quint32 MB_OK = 0x0;
constexpr quint32 MB_YESNO = 0x4;
constexpr quint32 MB_ICONERROR = 0x10;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// What a command reports to: the user's message boxes and the status line.
// The window passes its own in; tests pass a recorder. The commands live in
// libraries without widgets, so this is all they know of the window.
class Feedback {
public:
    // Shows a modal box and returns the button pressed, or 0 when no box
    // can be shown.
    virtual int messageBox(const QString &text, const QString &caption, quint32 flags) = 0;
    // Replaces the whole text of the status line.
    virtual void status(const QString &text) = 0;

protected:
    ~Feedback() = default;
};
