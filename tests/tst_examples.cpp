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

    VirtualDevice device(QStringLiteral(TUNVALE_DEVICE));
    const QByteArray port = device.start({"--count", "1", "--json", "--timeout", "60"});
    QVERIFY(!port.isEmpty());
    qputenv(ComPortVariable, port);
    BoxRecorder boxes;
    TForm1 form(boxes.answerer());
    form.show();
    form.table().assign(ReadTuneFile(file.toStdString()).lines);
    QCOMPARE(LinesOf(form.table().lines()), lines);

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxTexts().join('\n')));
    QCOMPARE(form.statusText(), QStringLiteral("Data Sent."));

    QVERIFY(device.process().waitForFinished(10000));
    QCOMPARE(device.process().exitCode(), 0);
    const QList<QJsonObject> readings = device.readings();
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
    VirtualDevice device(QStringLiteral(TUNVALE_DEVICE));
    const QByteArray port = device.start({"--count", "1", "--json", "--timeout", "60", "--firmware", TUNVALE_FIRMWARE_HEX});
    QVERIFY(!port.isEmpty());
    qputenv(ComPortVariable, port);
    BoxRecorder boxes;
    TForm1 form(boxes.answerer());
    form.show();
    form.table().assign(ReadTuneFile(file.toStdString()).lines);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.statusText(), QStringLiteral("Data Sent."));

    QVERIFY(device.process().waitForFinished(30000));
    QCOMPARE(device.process().exitCode(), 0);
    const QList<QJsonObject> readings = device.readings();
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
