#pragma once

#include "core/codes.h"
#include "core/download.h"
#include "core/feedback.h"
#include "core/tunetable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string_view>

// What a command reported: its boxes, answered without showing them, and its
// status texts. For a window, answerer() answers its boxes the same way.
struct ShownBox {
    QString text;
    QString caption;
    quint32 flags;
};

class BoxRecorder final : public Feedback {
public:
    explicit BoxRecorder(Answer answer = Answer::Ok) : m_answer(answer) {}

    Answer messageBox(std::string_view text, std::string_view caption, std::uint32_t flags) override
    {
        return box(QString::fromUtf8(text.data(), qsizetype(text.size())),
                   QString::fromUtf8(caption.data(), qsizetype(caption.size())), flags);
    }
    void status(std::string_view text) override
    {
        const QString shown = QString::fromUtf8(text.data(), qsizetype(text.size()));
        statuses.append(shown);
        if (onStatus)
            onStatus(shown);
    }
    Answer box(const QString &text, const QString &caption, quint32 flags)
    {
        boxes.append({text, caption, flags});
        return answers.isEmpty() ? m_answer : answers.takeFirst();
    }
    std::function<Answer(const QString &, const QString &, quint32)> answerer()
    {
        return [this](const QString &text, const QString &caption, quint32 flags) { return box(text, caption, flags); };
    }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const ShownBox &box : boxes)
            texts << box.text;
        return texts;
    }

    QList<ShownBox> boxes;
    QList<Answer> answers;
    QStringList statuses;
    // Lets a test act on the line in the middle of a download.
    std::function<void(const QString &)> onStatus;

private:
    Answer m_answer;
};

// A download of the table's rows as the window runs it, its last status text
// included, whatever the outcome.
inline DownloadResult DownloadTable(const TuneTable &table, Feedback &feedback, const QByteArray &device)
{
    const DownloadResult result = DownloadTune(table.firstLines(FrameRows), feedback, device.toStdString());
    feedback.status(ResultText(result));
    return result;
}
