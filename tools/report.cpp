#include "tools/report.h"

#include "core/codes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <chrono>
#include <cmath>

namespace {
QStringList textsOf(const auto &table, quint8 code)
{
    QStringList texts;
    for (const CodeEntry &entry : table) {
        if (entry.code == code)
            texts.append(QString::fromLatin1(entry.text.data(), qsizetype(entry.text.size())));
    }
    return texts;
}

QString kindName(Reading::Kind kind)
{
    switch (kind) {
    case Reading::Frame: return QStringLiteral("frame");
    case Reading::Noise: return QStringLiteral("noise");
    case Reading::Incomplete: return QStringLiteral("incomplete");
    }
    return {};
}
} // namespace

QString NoteTextsOf(quint8 code)
{
    const QStringList texts = textsOf(NoteCodes, code);
    return texts.isEmpty() ? QStringLiteral("?") : texts.join(QStringLiteral(", "));
}

QString DurationTextsOf(quint8 code)
{
    const QStringList texts = textsOf(DurationCodes, code);
    return texts.isEmpty() ? QStringLiteral("?") : texts.join(QStringLiteral(", "));
}

QString ReadingText(const Reading &reading)
{
    QString text;
    if (reading.kind == Reading::Frame) {
        text += QStringLiteral("row  note  duration  note text   duration text\n");
        for (const FrameRow &row : FrameRowsOf(reading.bytes)) {
            text += QStringLiteral("%1  %2  %3  %4  %5\n")
                        .arg(row.row, 3)
                        .arg(row.note, 4)
                        .arg(row.duration, 8)
                        .arg(NoteTextsOf(row.note), -10)
                        .arg(DurationTextsOf(row.duration));
        }
    } else {
        // Noise can be long; the first bytes say enough.
        constexpr int shown = 64;
        text += QString::fromLatin1(reading.bytes.left(shown).toHex(' '));
        if (reading.bytes.size() > shown)
            text += QStringLiteral(" ...");
        text += QLatin1Char('\n');
    }
    text += reading.verdict + QLatin1Char('\n');
    return text;
}

QByteArray ReadingJson(const Reading &reading)
{
    QJsonObject object{
        {QStringLiteral("kind"), kindName(reading.kind)},
        {QStringLiteral("size"), int(reading.bytes.size())},
        {QStringLiteral("bytes"), QString::fromLatin1(reading.bytes.toHex())},
    };
    if (reading.kind == Reading::Frame) {
        QJsonArray rows;
        for (const FrameRow &row : FrameRowsOf(reading.bytes)) {
            rows.append(QJsonObject{
                {QStringLiteral("row"), row.row},
                {QStringLiteral("note"), row.note},
                {QStringLiteral("duration"), row.duration},
                {QStringLiteral("noteText"), QJsonArray::fromStringList(textsOf(NoteCodes, row.note))},
                {QStringLiteral("durationText"), QJsonArray::fromStringList(textsOf(DurationCodes, row.duration))},
            });
        }
        object.insert(QStringLiteral("rows"), rows);
        // From the first byte's arrival to the last's: what the sender's
        // cycles took, as the line handed the bytes on.
        const auto span = std::chrono::duration<double, std::milli>(reading.at - reading.first);
        object.insert(QStringLiteral("spanMs"), std::round(span.count() * 1000) / 1000);
    }
    object.insert(QStringLiteral("ok"), reading.ok);
    object.insert(QStringLiteral("verdict"), reading.verdict);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
