/*
 * Turns what was read from the line, and what the simulated chip played, into text for people or
 * JSON for scripts. Both forms of a frame take their rows from FrameRowsOf and look codes up
 * through the same helper, so they agree on which texts give a code. Played rows carry only a
 * pitch, and the note name comes from the closest entry in the tone table. The functions keep no
 * state and print nothing: each returns a string for its caller to write.
 */
#include "tools/report.h"

#include "core/codes.h"
#include "core/tones.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <chrono>
#include <cmath>

#include <cmath>

namespace {
// Collects every text with this code, in table order, since several texts may share one. No match
// gives an empty list, which the text form shows as "?" and the JSON form as an empty array.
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
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later and not handled here.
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
            // The widths line the values up under the heading above: a positive width aligns
            // right, the -10 aligns left. Change the two together.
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
    // QJsonObject keeps its keys sorted, so the order of insertion does not show in the output.
    // Unlike ReadingText, this gives the bytes of noise in full.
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
        // Rounds to whole microseconds: 1.23456 ms becomes 1234.56, then 1235, then 1.235.
        object.insert(QStringLiteral("spanMs"), std::round(span.count() * 1000) / 1000);
    }
    object.insert(QStringLiteral("ok"), reading.ok);
    object.insert(QStringLiteral("verdict"), reading.verdict);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

namespace {
// Compares pitches by ratio, not by difference in hertz. Between 440 and 880, a pitch of 640 is
// closer to 440 in hertz (200 against 240) but closer to 880 by ratio (1.375 against 1.45), so 880
// wins. `hz` must be above 0 for the logarithm; both callers test that first. On a tie the earlier
// entry stays.
const tones::Tone &nearestTone(double hz)
{
    const tones::Tone *best = &tones::ToneTable.front();
    for (const tones::Tone &t : tones::ToneTable) {
        if (std::abs(std::log(hz / t.playedHz)) < std::abs(std::log(hz / best->playedHz)))
            best = &t;
    }
    return *best;
}
} // namespace

QString PlayedRowText(const chip::PlayedRow &row)
{
    const QString ms = QString::number(std::lround(row.lengthMs()));
    // A pitch of 0 or less marks a pause, and returning here also keeps it away from nearestTone.
    if (row.hz <= 0)
        return QStringLiteral("row %1: pause, %2 ms").arg(row.row).arg(ms);
    return QStringLiteral("row %1: %2 %3 Hz, %4 ms")
        .arg(row.row)
        .arg(QString::fromLatin1(nearestTone(row.hz).name.data(), qsizetype(nearestTone(row.hz).name.size())))
        .arg(row.hz, 0, 'f', 1)
        .arg(ms);
}

QString PlayedText(const chip::Result &result)
{
    // No rows at all is reported as a dropped frame; PlayedJson shows the same case as an empty
    // "rows" array.
    if (result.rows.isEmpty())
        return QStringLiteral("the device played nothing: it dropped the frame\n");
    QString text = QStringLiteral("the device played:\n");
    for (const chip::PlayedRow &row : result.rows)
        text += QStringLiteral("  ") + PlayedRowText(row) + QLatin1Char('\n');
    return text;
}

QByteArray PlayedJson(const chip::Result &result)
{
    QJsonArray rows;
    for (const chip::PlayedRow &row : result.rows) {
        // The length goes out unrounded here, while PlayedRowText rounds it to whole milliseconds.
        QJsonObject object{{QStringLiteral("row"), row.row}, {QStringLiteral("ms"), row.lengthMs()}};
        // A pause has neither "note" nor "hz", so a script must tell it by the missing keys.
        if (row.hz > 0) {
            const tones::Tone &tone = nearestTone(row.hz);
            object.insert(QStringLiteral("note"), QString::fromLatin1(tone.name.data(), qsizetype(tone.name.size())));
            object.insert(QStringLiteral("hz"), row.hz);
        }
        rows.append(object);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("kind"), QStringLiteral("played")}, {QStringLiteral("rows"), rows}})
        .toJson(QJsonDocument::Compact);
}
