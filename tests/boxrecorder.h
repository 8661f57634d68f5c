#pragma once

#include "ui.h"

#include <QList>
#include <QString>

// Answers message boxes for a test and remembers what they said. Set in a
// test's init, gone with it, so no answer leaks into the next test.
struct ShownBox {
    QString text;
    QString caption;
    quint32 flags;
};

class BoxRecorder {
public:
    explicit BoxRecorder(int answer = IDOK)
    {
        SetMessageBoxResponder([this, answer](const QString &text, const QString &caption, quint32 flags) {
            boxes.append({text, caption, flags});
            return answers.isEmpty() ? answer : answers.takeFirst();
        });
    }
    ~BoxRecorder() { SetMessageBoxResponder({}); }
    BoxRecorder(const BoxRecorder &) = delete;
    BoxRecorder &operator=(const BoxRecorder &) = delete;

    QList<ShownBox> boxes;
    QList<int> answers;
};
