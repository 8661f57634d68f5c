// Import and Export in the Linux window: an RTTTL text and a MIDI file
// become rows in one undo step, with the box that tells what changed; a
// malformed one is refused with its place and the tune stays; a dropped
// tune and Edit ▸ Paste RTTTL do the same; the exports write what Play
// plays and the tune as RTTTL.

#include "app/form1.h"
#include "app/valuelisteditor.h"
#include "core/error.h"
#include "core/import.h"
#include "core/sound.h"
#include "core/wav.h"
#include "files/tunefile.h"
#include "tests/boxes.h"
#include "tests/dialogwatch.h"
#include "tests/namedchild.h"
#include "tests/settings.h"
#include "tests/tunelines.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QtTest>

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A MIDI file of one track: C4 for a quarter note, a quarter rest, E4 for an eighth.
QByteArray smallMidi()
{
    const QByteArray body = QByteArray::fromHex("00903c40" "83603c00" "8360904040" "81704000" "00ff2f00");
    QByteArray file = QByteArray::fromHex("4d546864000000060000000101e0") + "MTrk";
    const quint32 n = quint32(body.size());
    file += char(n >> 24) + QByteArray(1, char(n >> 16)) + char(n >> 8) + char(n);
    return file + body;
}

} // namespace

class TestImport : public QObject {
    Q_OBJECT

private slots:
    void importGivesRowsInOneStep_data();
    void importGivesRowsInOneStep();
    void malformedTuneIsRefusedWithItsPlace();
    void droppedTuneAndPastedRtttl();
    void exportsWriteWhatPlays();

private:
    TempSettings m_settings;
    FileDialogAnswers m_dialogs;
    QTemporaryDir m_dir;
};

void TestImport::importGivesRowsInOneStep_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Lines>("rows");
    QTest::addColumn<QString>("told");
    QTest::newRow("RTTTL") << "tune.rtttl" << QByteArray("tune:d=4,o=5,b=120:c,8p,b7")
                           << Lines{"125=4", "PAUSE=2", "240=4"}
                           << "2 notes, 1 rest: 1 note moved down an octave; 29 END rows added to make 32 rows.";
    QTest::newRow("MIDI") << "tune.mid" << smallMidi() << Lines{"65=4", "PAUSE=4", "85=2"}
                          << "2 notes, 1 rest: 29 END rows added to make 32 rows.";
}

void TestImport::importGivesRowsInOneStep()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(Lines, rows);
    QFETCH(QString, told);
    const QString path = m_dir.filePath(name);
    writeFile(path, bytes);
    BoxRecorder boxes;
    TForm1 form(boxes.answerer());
    const Lines before = LinesOf(form.table().lines());

    m_dialogs.answer({path});
    form.ImportClick();
    Lines expected = rows;
    while (expected.size() < 32)
        expected.push_back("END=1");
    QCOMPARE(LinesOf(form.table().lines()), expected);
    QCOMPARE(boxes.boxTexts(), QStringList{told});
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Import"));
    // Not saved anywhere: the tune counts as changed, and one Undo brings the old one back.
    QVERIFY(form.tuneChanged());
    QCOMPARE(form.history().undoText(), "Undo Import " + name.toStdString());
    // The Sounds column and the playing time speak of the new rows.
    QCOMPARE(form.tuneModel().index(0, TuneModel::SoundsColumn).data().toString(),
             QString::fromStdString(sound::SoundsText(rows[0].toStdString())));
    QCOMPARE(form.findChild<QLabel *>(QStringLiteral("PlayingTime"))->toolTip(),
             QString::fromStdString(sound::PlayingTimeText(sound::PlanTune(Std(expected)))));
    form.history().undo();
    QCOMPARE(LinesOf(form.table().lines()), before);
}

void TestImport::malformedTuneIsRefusedWithItsPlace()
{
    const QString path = m_dir.filePath("bad.rtttl");
    writeFile(path, "t:d=4,o=5,b=120:8c,8h");
    BoxRecorder boxes;
    TForm1 form(boxes.answerer());
    form.table().assign(Std({"100=4"}));
    // Refused with the usual error box, the tune kept.
    form.ImportTuneFile(path);
    QCOMPARE(boxes.boxTexts(), QStringList{"RTTTL: unknown note 'h' at character 21."});
    QCOMPARE(LinesOf(form.table().lines()), (Lines{"100=4"}));
    boxes.boxes.clear();
    // Through the menu the error is the usual error box.
    m_dialogs.answer({path});
    Action(form, "ImportAction")->trigger();
    QCOMPARE(boxes.boxTexts(), QStringList{"RTTTL: unknown note 'h' at character 21."});
    QCOMPARE(boxes.boxes[0].flags & Box::IconMask, Box::IconError);
    QCOMPARE(LinesOf(form.table().lines()), (Lines{"100=4"}));
}

void TestImport::droppedTuneAndPastedRtttl()
{
    // "Don't save" to the question before the changes of the first drop are lost.
    BoxRecorder boxes(Answer::No);
    TForm1 form(boxes.answerer());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (const QString name : {"drop.txt", "drop.MID"}) {
        const QString path = m_dir.filePath(name);
        writeFile(path, name.endsWith("MID") ? smallMidi() : QByteArray("x:d=8,o=4,b=120:a,a"));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = form.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &dropped);
        QTRY_VERIFY(!boxes.boxes.isEmpty());
        QCOMPARE(boxes.boxes.last().caption, QStringLiteral("Import"));
        boxes.boxes.clear();
    }
    QCOMPARE(LinesOf(form.table().lines()).mid(0, 3), (Lines{"65=4", "PAUSE=4", "85=2"}));

    // The tune changed, so the paste asks first; Cancel keeps it.
    QGuiApplication::clipboard()->setText(QStringLiteral("p:d=4,o=5,b=120:a,a"));
    boxes.answers = {Answer::Cancel};
    Action(form, "PasteRtttlAction")->trigger();
    QCOMPARE(LinesOf(form.table().lines()).mid(0, 3), (Lines{"65=4", "PAUSE=4", "85=2"}));
    boxes.answers = {Answer::No};
    Action(form, "PasteRtttlAction")->trigger();
    QCOMPARE(LinesOf(form.table().lines()).mid(0, 3), (Lines{"170=4", "170=4", "END=1"}));
    QCOMPARE(form.history().undoText(), std::string("Undo Paste RTTTL"));
}

void TestImport::exportsWriteWhatPlays()
{
    BoxRecorder boxes;
    TForm1 form(boxes.answerer());
    const std::vector<std::string> rows = {"65=4", "PAUSE=2", "250=5", "66=4"};
    form.table().assign(rows);

    const QString wav = m_dir.filePath("out");
    m_dialogs.answer({wav});
    Action(form, "ExportWavAction")->trigger();
    QVERIFY(boxes.boxes.isEmpty());
    const std::string written = WavBytes(sound::RenderTune(sound::PlanTune(rows)), sound::SampleRate);
    QCOMPARE(readAll(wav + ".wav"), QByteArray::fromStdString(written));
    QCOMPARE(form.statusText(), QStringLiteral("Played rows 1\u20133; row 4: note refused. Written to out.wav."));

    const QString rtttl = m_dir.filePath("shared.rtttl");
    m_dialogs.answer({rtttl});
    Action(form, "ExportRtttlAction")->trigger();
    QCOMPARE(readAll(rtttl), QByteArray("shared:d=4,o=5,b=120:c4,8p,c#7,16c#7\n"));
}

QTEST_MAIN(TestImport)
#include "tst_import.moc"
