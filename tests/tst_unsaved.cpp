// Nothing the user changed is lost without a question: closing the window,
// opening a tune and dropping one ask first, and so does the end of the
// desktop session, but only when the tune changed since it was started,
// opened or saved: "Save changes to tune.RTN?" with Save, Don't Save and
// Cancel. Cancel, and a Save whose dialog is cancelled, keep the window and
// the edit.

#include "cli/commandline.h"
#include "app/form1.h"
#include "app/services.h"
#include "app/sessionend.h"
#include "app/valuelisteditor.h"
#include "files/rescue.h"
#include "tests/boxes.h"
#include "tests/dialogwatch.h"
#include "tests/children.h"
#include "tests/tunelines.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/wait.h>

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
    void tenWindowsEndedTogetherKeepTen();
    void endedBySignalKeepsTheTune_data();
    void endedBySignalKeepsTheTune();
    void aCopyThatCannotBeWritten_data();
    void aCopyThatCannotBeWritten();
    void theNextStartOffersTheKeptTune();

private:
    // The kept tunes' texts, sorted.
    static QList<QByteArray> keptTunes();
    static void changeFirstNote(TForm1 &form, int note);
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
    // Row 1 exists in both a new tune and the opened file. The typed text replaces the note: "55"
    // makes 0=0 into 55=0, and "5" makes 200=8 into 5=8.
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
    // A drop is preceded by an enter event, as on a desktop. Both are sent synchronously, so the
    // mime data on the stack outlives them.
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
    // The return value tells whether the session may go on ending. It is false only in the row
    // where the user is asked and says No.
    QCOMPARE(m_form->sessionMayEnd(mayAsk), ends);
    QCOMPARE(m_boxes->boxes.size() - boxesBefore, asked ? 1 : 0);
    // Neither question nor copy may touch the table: the session can still be cancelled and the
    // user can go on working.
    QCOMPARE(LinesOf(m_form->table().lines()), before);

    const QStringList copies = QDir(TForm1::UnsavedTunesFolder()).entryList({QStringLiteral("*.RTN")}, QDir::Files);
    QCOMPARE(copies.size(), copyKept ? 1 : 0);
    if (copyKept) {
        QFile copy(QDir(TForm1::UnsavedTunesFolder()).filePath(copies.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy has the form of a tune file, each line ended by "\r\n", so with 55 typed it
        // begins "0=0\r\n55=0\r\n". Comparing all bytes also catches a copy cut short.
        QCOMPARE(copy.readAll(), before.join("\r\n") + "\r\n");
    }

    // The session's close that follows asks nothing more once it may end.
    if (ends) {
        // The edit was not saved, so the tune still differs from its start, yet the question
        // already answered or replaced by a copy must not come a second time.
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

namespace {
// Started as its own program (tests/endedwindow.cpp): a window with the
// first note set, unless 0, that tells through `ready` once it runs.
pid_t startEndedWindow(int note, const QString &ready, const QProcessEnvironment &environment)
{
    return SpawnProgram({QStringLiteral(ENDEDWINDOW_BIN), QString::number(note), ready}, environment);
}

QList<QByteArray> tunesIn(const QString &folder)
{
    QList<QByteArray> texts;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("tune-*.RTN")}, QDir::Files)) {
        QFile file(QDir(folder).filePath(name));
        texts << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}
} // namespace

QList<QByteArray> TestUnsaved::keptTunes() { return tunesIn(TForm1::UnsavedTunesFolder()); }

void TestUnsaved::changeFirstNote(TForm1 &form, int note)
{
    QAbstractItemModel *model = form.ValueListEditor1->model();
    model->setData(model->index(0, TuneTable::Note), QString::number(note));
}

namespace {
// The tune whose first note is `note`, as kept on disk; notes 100, 105, ...
QList<QByteArray> expectedTunes(int count)
{
    QList<QByteArray> texts;
    for (int n = 0; n < count; ++n) {
        QList<QByteArray> lines(32, "0=0");
        lines[0] = QByteArray::number(100 + 5 * n) + "=0";
        texts << lines.join("\r\n") + "\r\n";
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}
} // namespace

// Ten windows of one program whose session ends in the same second, where
// no one may be asked: ten tunes kept, none in the place of another.
void TestUnsaved::tenWindowsEndedTogetherKeepTen()
{
    std::vector<std::unique_ptr<TForm1>> forms;
    for (int n = 0; n < 10; ++n) {
        forms.push_back(std::make_unique<TForm1>(m_boxes->answerer()));
        changeFirstNote(*forms.back(), 100 + 5 * n);
        QVERIFY(forms.back()->tuneChanged());
    }
    for (const auto &form : forms)
        QVERIFY(form->sessionMayEnd(false));
    QCOMPARE(m_boxes->boxes.size(), 0);
    QCOMPARE(keptTunes(), expectedTunes(10));
}

void TestUnsaved::endedBySignalKeepsTheTune_data()
{
    QTest::addColumn<int>("signal"); // 0: the display goes away
    QTest::newRow("SIGTERM (logind, kill)") << int(SIGTERM);
    QTest::newRow("SIGHUP (the terminal closed)") << int(SIGHUP);
    QTest::newRow("SIGINT (Ctrl+C in the terminal)") << int(SIGINT);
    QTest::newRow("the X server gone") << 0;
}

// Ten programs, each with a changed tune, ended at the same moment by one
// signal or by the loss of their display: each keeps its tune before it
// ends, and ends as the signal (or Qt) ends it. A program whose tune is
// unchanged keeps nothing.
void TestUnsaved::endedBySignalKeepsTheTune()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    pid_t server = -1;
    if (signal == 0) {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("no Xvfb here (Debian package xvfb)");
        int display[2];
        QCOMPARE(::pipe(display), 0);
        server = ::fork();
        if (server == 0) {
            ::close(display[0]);
            const std::string fd = std::to_string(display[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                     static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(display[1]);
        char number[16] = {};
        const ssize_t got = ::read(display[0], number, sizeof number - 1);
        ::close(display[0]);
        QVERIFY2(got > 0, "Xvfb did not start");
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QByteArray(number, got).trimmed());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

    constexpr int Programs = 11; // the last one unchanged
    std::vector<pid_t> programs;
    for (int n = 0; n < Programs; ++n) {
        programs.push_back(startEndedWindow(n < Programs - 1 ? 100 + 5 * n : 0, dir.filePath(QString::number(n)),
                                            environment));
        QVERIFY(programs.back() > 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(QDir(dir.path()).entryList(QDir::Files).size(), Programs, 20000);
    QFile ready(dir.filePath(QStringLiteral("0")));
    QVERIFY(ready.open(QIODevice::ReadOnly));
    const QString folder = QFile::decodeName(ready.readAll());
    if (signal == 0) {
        ::kill(server, SIGKILL);
        ::waitpid(server, nullptr, 0);
    } else {
        for (const pid_t pid : programs)
            ::kill(pid, signal);
    }
    for (const pid_t pid : programs) {
        const int status = WaitForEnd(pid, 20000);
        // Qt ends a program whose display went away with status 1.
        const bool asExpected = signal == 0 ? WIFEXITED(status) && WEXITSTATUS(status) == 1
                                            : WIFSIGNALED(status) && WTERMSIG(status) == signal;
        QVERIFY2(asExpected, qPrintable(QStringLiteral("wait status %1").arg(status)));
    }
    QCOMPARE(tunesIn(folder), expectedTunes(Programs - 1));
}

void TestUnsaved::aCopyThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("errorMayBeShown");
    QTest::newRow("an error may be shown: the session is kept") << true;
    QTest::newRow("none may be: said on stderr") << false;
}

// A file stands where the folder for kept tunes would be made.
void TestUnsaved::aCopyThatCannotBeWritten()
{
    QFETCH(bool, errorMayBeShown);
    const QString folder = TForm1::UnsavedTunesFolder();
    QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    type(QStringLiteral("55"));
    const Lines before = LinesOf(m_form->table().lines());

    QTemporaryFile err;
    QVERIFY(err.open());
    const int savedErr = ::dup(STDERR_FILENO);
    ::dup2(err.handle(), STDERR_FILENO);
    const bool ends = m_form->sessionMayEnd(false, errorMayBeShown);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedErr);
    QFile::remove(folder);
    err.seek(0);

    const QString failure = QStringLiteral("The changed tune could not be kept in %1: Cannot create file %1/").arg(folder);
    QCOMPARE(ends, !errorMayBeShown);
    QCOMPARE(LinesOf(m_form->table().lines()), before);
    QVERIFY(m_form->tuneChanged());
    const QByteArray said = err.readAll();
    if (errorMayBeShown) {
        QCOMPARE(m_boxes->boxes.size(), 1);
        QVERIFY2(m_boxes->boxes[0].text.startsWith(failure), qPrintable(m_boxes->boxes[0].text));
        QCOMPARE(m_boxes->boxes[0].flags, Box::Ok | Box::IconError);
        QCOMPARE(said, QByteArray());
        // The session goes on: a close still asks.
        m_boxes->answers = {Answer::Cancel};
        m_form->Button4->click();
        QVERIFY(m_form->isVisible());
    } else {
        QCOMPARE(m_boxes->boxes.size(), 0);
        QVERIFY2(said.startsWith("tunvale: " + failure.toUtf8()) && said.endsWith(".RTN.\n"), said.constData());
    }
}

// The start after a kept tune offers it once (Yes opens it); File > Open
// Recent lists it from then on.
void TestUnsaved::theNextStartOffersTheKeptTune()
{
    type(QStringLiteral("55"));
    const Lines typed = LinesOf(m_form->table().lines());
    QVERIFY(m_form->sessionMayEnd(false));
    const QStringList kept = QDir(TForm1::UnsavedTunesFolder()).entryList({QStringLiteral("*.RTN")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    const QString file = QDir(TForm1::UnsavedTunesFolder()).filePath(kept.first());

    for (const Answer answer : {Answer::Yes, Answer::No}) {
        m_form.reset();
        m_boxes = std::make_unique<BoxRecorder>();
        m_form = std::make_unique<TForm1>(m_boxes->answerer());
        m_form->show();
        m_boxes->answers = {answer};
        StartWindow(*m_form, CommandLine{});
        if (answer == Answer::Yes) {
            QCOMPARE(m_boxes->boxTexts(),
                     QStringList{QString::fromStdString(RescuedTuneQuestion({FilePathOf(file)}))});
            QCOMPARE(m_boxes->boxes[0].caption, QStringLiteral("Warning"));
            QCOMPARE(m_boxes->boxes[0].flags, Box::YesNo);
            QCOMPARE(LinesOf(m_form->table().lines()), typed);
            QVERIFY(!m_form->tuneChanged());
        } else {
            // Offered once only.
            QCOMPARE(m_boxes->boxes.size(), 0);
            QCOMPARE(LinesOf(m_form->table().lines()), Lines(32, "0=0"));
        }
    }

    auto *recent = m_form->findChild<QMenu *>(QStringLiteral("OpenRecentMenu"));
    QVERIFY(recent);
    emit recent->aboutToShow();
    // Listed with the kept tunes, not among the recent ones.
    QList<QAction *> items;
    for (QAction *item : recent->actions())
        if (item->text() == kept.first())
            items << item;
    QCOMPARE(items.size(), 1);
    m_boxes->answers = {Answer::No}; // Don't Save, should the question come
    items[0]->trigger();
    QCOMPARE(LinesOf(m_form->table().lines()), typed);
}

QTEST_MAIN(TestUnsaved)
#include "tst_unsaved.moc"
