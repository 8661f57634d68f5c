// Nothing the user changed is lost without a question: closing the window,
// opening a tune and dropping one ask first, and so does the end of the
// desktop session, but only when the tune changed since it was started,
// opened or saved: "Save changes to tune.RTN?" with Save, Don't Save and
// Cancel. Cancel, and a Save whose dialog is cancelled, keep the window and
// the edit.

#include "cli/commandline.h"
#include "app/form1.h"
#include "app/valuelisteditor.h"
#include "tests/boxes.h"
#include "tests/dialogwatch.h"
#include "tests/tunelines.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtTest>
#include <memory>

using Lines = QList<QByteArray>;

namespace {
// The answers as the data tables hold them.
constexpr int DontSave = int(Answer::No);
constexpr int Save = int(Answer::Yes);
constexpr int Cancel = int(Answer::Cancel);
// Save's dialog, when one comes: cancelled, or a new file.
const QString NoFile;
const QString NewFile = QStringLiteral("new.RTN");
const Lines TuneFileLines{"PAUSE=1", "200=8", "END=255"};
} // namespace

class TestUnsaved : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closeAsksOnlyWhenChanged_data();
    void closeAsksOnlyWhenChanged();
    void openAndDropAskOnlyWhenChanged_data();
    void openAndDropAskOnlyWhenChanged();
    void sessionEnd_data();
    void sessionEnd();
    void aChangeAfterTheSessionsQuestionAsksAgain();

private:
    QLineEdit *editor() const { return qobject_cast<QLineEdit *>(m_form->ValueListEditor1->currentEditor()); }
    // Brings the tune into a state: "started", "typed", "typed and undone",
    // "typed and saved", "opened", "typed after opening".
    void change(const QString &how);
    void type(const QString &text);
    // The next file dialog ends with this file (empty: cancelled).
    void answerFileDialog(const QString &fileName);
    void drop(const QString &fileName);
    QString tuneFile() const { return m_dir.filePath(QStringLiteral("tune.RTN")); }

    QTemporaryDir m_dir;
    std::unique_ptr<BoxRecorder> m_boxes;
    std::unique_ptr<TForm1> m_form;
    FileDialogAnswers m_dialogs;
};

void TestUnsaved::initTestCase()
{
    // The session's copies and Qt's dialog history go to a test folder.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

void TestUnsaved::init()
{
    // Each case starts from the same files: a Save may have changed them.
    QFile::remove(m_dir.filePath(NewFile));
    QFile::remove(m_dir.filePath(QStringLiteral("saved.RTN")));
    QFile file(tuneFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(TuneFileLines.join("\r\n") + "\r\n");
    file.close();
    m_boxes = std::make_unique<BoxRecorder>();
    m_form = std::make_unique<TForm1>(m_boxes->answerer());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), m_form.get());
    StartWindow(*m_form, CommandLine{});
    m_dialogs.shown = 0;
}

void TestUnsaved::cleanup()
{
    m_dialogs.answer({});
    m_form.reset();
    m_boxes.reset();
    QDir(TForm1::UnsavedTunesFolder()).removeRecursively();
}

void TestUnsaved::type(const QString &text)
{
    m_form->ValueListEditor1->goToCell(1, TuneTable::Note);
    QTRY_VERIFY(editor() && editor()->hasFocus());
    QTest::keyClicks(editor(), text);
}

void TestUnsaved::answerFileDialog(const QString &fileName)
{
    const int before = m_dialogs.shown;
    m_dialogs.answer({fileName});
    // Counted across the answers, as the cases compare.
    m_dialogs.shown = before;
}

void TestUnsaved::drop(const QString &fileName)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(fileName)});
    const QPoint at = m_form->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form.get(), &enter);
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form.get(), &dropped);
    // The file opens once the drop has ended.
    QTest::qWait(50);
}

void TestUnsaved::change(const QString &how)
{
    if (how == QLatin1String("started"))
        return;
    if (how == QLatin1String("opened") || how == QLatin1String("typed after opening")) {
        m_form->document().openFile(FilePathOf(tuneFile()));
        if (how == QLatin1String("typed after opening"))
            type(QStringLiteral("5"));
        return;
    }
    type(QStringLiteral("55"));
    if (how == QLatin1String("typed and undone")) {
        QTest::keySequence(editor(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(LinesOf(m_form->table().lines()), Lines(32, "0=0"));
    } else if (how == QLatin1String("typed and saved")) {
        answerFileDialog(m_dir.filePath(QStringLiteral("saved.RTN")));
        m_form->Button3->click();
        QCOMPARE(m_dialogs.shown, 1);
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("saved.RTN"))));
    }
}

void TestUnsaved::closeAsksOnlyWhenChanged_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saveAs");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    for (const char *way : {"Close button", "Ctrl+Q", "title bar"}) {
        QTest::addRow("%s, typed, Cancel keeps the window", way) << way << "typed" << Cancel << NoFile << true << false;
        QTest::addRow("%s, typed, Don't Save closes", way) << way << "typed" << DontSave << NoFile << true << true;
        QTest::addRow("%s, typed, Save saves, then closes", way) << way << "typed" << Save << NewFile << true << true;
        QTest::addRow("%s, started: no question", way) << way << "started" << Cancel << NoFile << false << true;
    }
    QTest::newRow("Save, its dialog cancelled, keeps") << "Close button" << "typed" << Save << NoFile << true << false;
    QTest::newRow("typed and undone: no question") << "Close button" << "typed and undone" << Cancel << NoFile << false << true;
    QTest::newRow("typed and saved: no question") << "Close button" << "typed and saved" << Cancel << NoFile << false << true;
    QTest::newRow("opened: no question") << "Ctrl+Q" << "opened" << Cancel << NoFile << false << true;
    QTest::newRow("typed after opening, Cancel") << "title bar" << "typed after opening" << Cancel << NoFile << true << false;
    QTest::newRow("typed after opening, Save: no dialog") << "title bar" << "typed after opening" << Save << NoFile << true << true;
}

void TestUnsaved::closeAsksOnlyWhenChanged()
{
    QFETCH(QString, way);
    QFETCH(QString, state);
    QFETCH(int, answer);
    QFETCH(QString, saveAs);
    QFETCH(bool, asked);
    QFETCH(bool, closed);

    change(state);
    if (QTest::currentTestFailed())
        return;
    const Lines before = LinesOf(m_form->table().lines());
    const QModelIndex cell = m_form->ValueListEditor1->currentIndex();
    const int dialogsBefore = m_dialogs.shown;
    m_boxes->answers = {Answer(answer)};
    const bool untitled = m_form->document().path().empty();
    if (answer == Save && untitled)
        answerFileDialog(saveAs.isEmpty() ? QString() : m_dir.filePath(saveAs));
    if (way == QLatin1String("Close button"))
        m_form->Button4->click();
    else if (way == QLatin1String("Ctrl+Q"))
        QTest::keySequence(editor(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    else
        m_form->windowHandle()->close(); // what the title bar's close asks for

    if (asked) {
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(m_boxes->boxes[0].text, untitled ? QStringLiteral("Save changes to the untitled tune?")
                                                  : QStringLiteral("Save changes to tune.RTN?"));
        QCOMPARE(m_boxes->boxes[0].caption, QStringLiteral("Warning"));
        QCOMPARE(m_boxes->boxes[0].flags, Box::YesNoCancel);
    } else {
        QVERIFY(m_boxes->boxes.isEmpty());
    }
    // Save asks for a file only when the tune has none.
    QCOMPARE(m_dialogs.shown - dialogsBefore, answer == Save && asked && untitled ? 1 : 0);
    if (answer == Save && closed) {
        QFile saved(untitled ? m_dir.filePath(saveAs) : tuneFile());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), before.join("\r\n") + "\r\n");
    }
    QCOMPARE(!m_form->isVisible(), closed);
    if (!closed) {
        // The work and the place in it, as they were; a later close asks again.
        QCOMPARE(LinesOf(m_form->table().lines()), before);
        QCOMPARE(m_form->ValueListEditor1->currentIndex(), cell);
        QVERIFY(m_form->tuneChanged());
        m_boxes->answers = {Answer::No};
        m_form->Button4->click();
        QCOMPARE(m_boxes->boxes.size(), 2);
        QVERIFY(!m_form->isVisible());
    }
}

void TestUnsaved::openAndDropAskOnlyWhenChanged_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("opened");
    for (const char *way : {"Open button", "Ctrl+O", "drop"}) {
        QTest::addRow("%s, typed, Cancel keeps the edit", way) << way << "typed" << Cancel << true << false;
        QTest::addRow("%s, typed, Don't Save opens", way) << way << "typed" << DontSave << true << true;
        QTest::addRow("%s, started: no question", way) << way << "started" << Cancel << false << true;
    }
    QTest::newRow("typed and saved: no question") << "Open button" << "typed and saved" << Cancel << false << true;
    QTest::newRow("opened: no question") << "drop" << "opened" << Cancel << false << true;
}

void TestUnsaved::openAndDropAskOnlyWhenChanged()
{
    QFETCH(QString, way);
    QFETCH(QString, state);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, opened);

    change(state);
    if (QTest::currentTestFailed())
        return;
    const Lines before = LinesOf(m_form->table().lines());
    const int dialogsBefore = m_dialogs.shown;
    m_boxes->answers = {Answer(answer)};
    if (way == QLatin1String("drop")) {
        drop(tuneFile());
    } else {
        // The question comes before the dialog: Cancel shows none.
        answerFileDialog(opened ? tuneFile() : QString());
        if (way == QLatin1String("Open button"))
            m_form->Button2->click();
        else
            QTest::keySequence(editor(), QKeySequence::Open);
        QCOMPARE(m_dialogs.shown - dialogsBefore, opened ? 1 : 0);
    }

    QCOMPARE(m_boxes->boxes.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(m_boxes->boxes[0].text, QStringLiteral("Save changes to the untitled tune?"));
        QCOMPARE(m_boxes->boxes[0].caption, QStringLiteral("Warning"));
    }
    QTRY_COMPARE(LinesOf(m_form->table().lines()), opened ? TuneFileLines : before);
    // A tune just opened is unchanged; a kept edit is still a change.
    QCOMPARE(m_form->tuneChanged(), !opened);
    QVERIFY(m_form->isVisible());
}

void TestUnsaved::sessionEnd_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("mayAsk");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("copyKept");
    QTest::newRow("started") << "started" << true << Cancel << false << true << false;
    QTest::newRow("saved") << "typed and saved" << false << Cancel << false << true << false;
    QTest::newRow("typed, Cancel keeps the session") << "typed" << true << Cancel << true << false << false;
    QTest::newRow("typed, Don't Save ends it") << "typed" << true << DontSave << true << true << false;
    QTest::newRow("typed, no one may be asked: a copy") << "typed" << false << Cancel << false << true << true;
}

void TestUnsaved::sessionEnd()
{
    QFETCH(QString, state);
    QFETCH(bool, mayAsk);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, ends);
    QFETCH(bool, copyKept);

    change(state);
    if (QTest::currentTestFailed())
        return;
    const Lines before = LinesOf(m_form->table().lines());
    const int boxesBefore = int(m_boxes->boxes.size());
    m_boxes->answers = {Answer(answer)};
    QCOMPARE(m_form->sessionMayEnd(mayAsk), ends);
    QCOMPARE(m_boxes->boxes.size() - boxesBefore, asked ? 1 : 0);
    QCOMPARE(LinesOf(m_form->table().lines()), before);

    const QStringList copies = QDir(TForm1::UnsavedTunesFolder()).entryList({QStringLiteral("*.RTN")}, QDir::Files);
    QCOMPARE(copies.size(), copyKept ? 1 : 0);
    if (copyKept) {
        QFile copy(QDir(TForm1::UnsavedTunesFolder()).filePath(copies.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), before.join("\r\n") + "\r\n");
    }

    // The session's close that follows asks nothing more once it may end.
    if (ends) {
        m_form->close();
        QVERIFY(!m_form->isVisible());
        QCOMPARE(m_boxes->boxes.size() - boxesBefore, asked ? 1 : 0);
    }
}

// Another program may cancel the session's end after Yes: what the user
// changes from then on is asked about again.
void TestUnsaved::aChangeAfterTheSessionsQuestionAsksAgain()
{
    type(QStringLiteral("55"));
    m_boxes->answers = {Answer::No};
    QVERIFY(m_form->sessionMayEnd(true));
    type(QStringLiteral("60"));
    m_boxes->answers = {Answer::Cancel};
    m_form->Button4->click();
    QCOMPARE(m_boxes->boxes.size(), 2);
    QVERIFY(m_form->isVisible());
    QCOMPARE(LinesOf(m_form->table().lines())[1], QByteArray("60=0"));
}

QTEST_MAIN(TestUnsaved)
#include "tst_unsaved.moc"
