// The example tunes: each is a tune file of 32 valid rows with CR LF line
// ends, and each downloads from the real window to tunvale-device as a good
// frame; with the firmware, the device shows the rows a built one plays.

#include "app/form1.h"
#include "files/tunefile.h"
#include "app/portchoice.h"
#include "tests/ptyport.h"
#include "tests/boxes.h"
#include "tests/virtualdevice.h"
#include "tests/tunelines.h"
#include "core/codes.h"
#include "core/tones.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QtTest>

namespace {
// Downloads the tune in `file` from the real window to tunvale-device,
// started with `deviceArguments`, and gives what the device said once it
// has ended; an empty list when a step failed (the test has failed then).
QList<QJsonObject> downloadFromWindow(const QString &file, const QStringList &deviceArguments, int deviceMs)
{
    VirtualDevice device(QStringLiteral(TUNVALE_DEVICE));
    const QByteArray port = device.start(deviceArguments);
    if (port.isEmpty()) {
        QTest::qFail("tunvale-device did not start", __FILE__, __LINE__);
        return {};
    }
    qputenv(ComPortVariable, port);
    BoxRecorder boxes;
    TForm1 form(boxes.answerer());
    form.show();
    form.table().assign(ReadTuneFile(file.toStdString()).lines);

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    if (!QTest::qVerify(boxes.boxes.isEmpty(), "boxes.boxes.isEmpty()", qPrintable(boxes.boxTexts().join('\n')), __FILE__, __LINE__)
        || !QTest::qCompare(form.statusText(), QStringLiteral("Data Sent."), "form.statusText()", "\"Data Sent.\"", __FILE__, __LINE__)
        || !QTest::qVerify(device.process().waitForFinished(deviceMs), "device ended", "", __FILE__, __LINE__)
        || !QTest::qCompare(device.process().exitCode(), 0, "device exit code", "0", __FILE__, __LINE__))
        return {};
    return device.readings();
}
} // namespace

class TestExamples : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv(ComPortVariable); }
    void downloadsToTheDevice_data();
    void downloadsToTheDevice();
    void playedByTheFirmware();
};

void TestExamples::downloadsToTheDevice_data()
{
    QTest::addColumn<QString>("file");
    const QStringList names = QDir(QStringLiteral(TUNVALE_EXAMPLES)).entryList({"*.RTN"}, QDir::Files, QDir::Name);
    // The names are pinned, so an added example must be listed here too, and an empty folder fails
    // instead of giving no rows.
    QCOMPARE(names, QStringList({"melody.RTN", "pause-end.RTN", "scale.RTN"}));
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << QDir(QStringLiteral(TUNVALE_EXAMPLES)).filePath(name);
}

void TestExamples::downloadsToTheDevice()
{
    QFETCH(QString, file);

    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray()); // a line end after the last row, no more
    QCOMPARE(lines.size(), FrameRows);
    QList<QPair<quint8, quint8>> codes;
    for (QByteArray &line : lines) {
        QVERIFY2(line.endsWith('\r'), line.constData());
        line.chop(1);
        const auto note = LookupNoteCode(NoteOf(View(line)));
        const auto duration = LookupDurationCode(DurationOf(View(line)));
        QVERIFY2(note && duration, line.constData());
        codes.append({*note, *duration});
    }
    QCOMPARE(LinesOf(ReadTuneFile(file.toStdString()).lines), lines);

    const QList<QJsonObject> readings = downloadFromWindow(file, {"--count", "1", "--json", "--timeout", "60"}, 10000);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(readings.size(), 1);
    QCOMPARE(readings[0]["verdict"].toString(), QStringLiteral("frame OK"));
    QCOMPARE(QByteArray::fromHex(readings[0]["bytes"].toString().toLatin1()), FrameOf(codes));
}

// A download from the window to tunvale-device --firmware: the device
// shows every row as the firmware played it in gpsim.
void TestExamples::playedByTheFirmware()
{
#ifndef TUNVALE_FIRMWARE_HEX
    QSKIP("the firmware is not built (gputils missing)");
#else
    const QString file = QDir(QStringLiteral(TUNVALE_EXAMPLES)).filePath(QStringLiteral("scale.RTN"));
    const QList<QJsonObject> readings =
        downloadFromWindow(file, {"--count", "1", "--json", "--timeout", "60", "--firmware", TUNVALE_FIRMWARE_HEX}, 30000);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(readings.size(), 2);
    QCOMPARE(readings[0]["verdict"].toString(), QStringLiteral("frame OK"));
    QCOMPARE(readings[1]["kind"].toString(), QStringLiteral("played"));
    const QJsonArray sent = readings[0]["rows"].toArray();
    const QJsonArray played = readings[1]["rows"].toArray();
    int expected = 0;
    while (expected < sent.size() && sent[expected].toObject()["note"].toInt() != tones::EndCode)
        ++expected;
    QCOMPARE(played.size(), expected);
    for (int i = 0; i < expected; ++i) {
        const QJsonObject row = played[i].toObject();
        const auto note = quint8(sent[i].toObject()["note"].toInt());
        const auto duration = quint8(sent[i].toObject()["duration"].toInt());
        QCOMPARE(row["row"].toInt(), i + 1);
        QVERIFY2(std::abs(row["ms"].toDouble() - *tones::DurationMs(duration)) < 1.0, qPrintable(QString::number(i + 1)));
        if (const tones::Tone *tone = tones::ToneOf(note)) {
            QCOMPARE(row["note"].toString(), QString::fromLatin1(tone->name.data(), qsizetype(tone->name.size())));
            QVERIFY(std::abs(row["hz"].toDouble() - tone->playedHz) < 0.001 * tone->playedHz);
        } else {
            QVERIFY(!row.contains("hz"));
        }
    }
#endif
}

QTEST_MAIN(TestExamples)
#include "tst_examples.moc"
