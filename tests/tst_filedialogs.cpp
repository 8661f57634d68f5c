/*
 * Drives the window's Open and Save commands through Qt's file dialogs and checks what reaches the
 * table, the disk and the message boxes. A dialog runs modal inside the click that opens it, so a
 * test first queues its steps, then clicks, and a short timer running inside that click hands the
 * visible dialog the next step. Every test starts with a fresh folder, box recorder and window,
 * and ends by checking that no queued step is left over. The box recorder supplies the answers to
 * questions such as replacing a file, so it has to outlive the window that uses it.
 */
#include "app/filedialogs.h"
#include "app/form1.h"
#include "app/services.h"
#include "tests/boxes.h"
#include "tests/namedchild.h"
#include "tests/tunelines.h"
#include "core/feedback.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <unistd.h>

using Lines = QList<QByteArray>;

namespace {

// A step may check the dialog, then choose a file (accept) or cancel (reject).
using DialogStep = std::function<void(QFileDialog &dialog)>;

// Finds the field by the object name that Qt's own widget dialog gives it. A native dialog has no
// such child, and the result would be null.
QLineEdit *fileNameEdit(QFileDialog &dialog)
{
    return dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

// What the dialog's file name box offers, as a full path.
QString offered(QFileDialog &dialog)
{
    const QString text = fileNameEdit(dialog)->text();
    // An empty box gives an empty string, not a path made from the folder alone, so tests can
    // compare "nothing offered" with QString().
    return text.isEmpty() ? QString() : dialog.directory().absoluteFilePath(text);
}

} // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dialogsOfferOneRtnFilter_data();
    void dialogsOfferOneRtnFilter();
    void cancelChangesNothing();
    void eachDialogRemembersItsOwnPath();
    void nameWithoutExtensionGetsRtn_data();
    void nameWithoutExtensionGetsRtn();
    void saveAsAsksBeforeReplacingAndOpenGivesTheTuneBack();
    void fileErrorsReachTheBox_data();
    void fileErrorsReachTheBox();
    void cutFileToldOnOpenAndAskedOnSave();
    void fileWithSeveralNamesAskedBeforeSplit();

private:
    // A full path inside this test's own temporary folder; nothing is created.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Answers the next dialogs in turn; each step may check the dialog and
    // then choose a file (accept) or cancel (reject).
    void answerDialogs(QList<DialogStep> steps);
    static DialogStep choose(const QString &fileName);
    static DialogStep cancel();
    void answerShownDialog();
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    void saveAs() { Action(*m_form, "SaveAsAction")->trigger(); }

    // Replaced by each init, so a test's files last until the next test starts or the fixture
    // ends.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TForm1> m_form;
    // Answers the form's message boxes. init builds it before the form, and cleanup drops the form
    // first.
    std::unique_ptr<BoxRecorder> m_feedback;
    QTimer m_dialogWatch;
    // Steps not used yet, the next one at the front.
    QList<DialogStep> m_steps;
    // Dialogs answered since init. It is counted before the step runs, so a cancelled dialog
    // counts too.
    int m_dialogsShown = 0;
};

void TestFileDialogs::initTestCase()
{
    // Qt's file dialog keeps its history in the settings; not the user's here.
    QStandardPaths::setTestModeEnabled(true);
    // The dialogs run modal inside a command; this watch answers them there.
    m_dialogWatch.setInterval(5);
    // Connected once for the whole run; init and cleanup only start and stop the timer.
    connect(&m_dialogWatch, &QTimer::timeout, this, &TestFileDialogs::answerShownDialog);
}

// Qt Test calls this before each test function and, in the data-driven ones, before each row, so
// no path or table carries over between rows.
void TestFileDialogs::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_feedback = std::make_unique<BoxRecorder>();
    m_form = std::make_unique<TForm1>(m_feedback->answerer());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // Steps left by a test that failed halfway would otherwise answer this test's dialogs.
    m_steps.clear();
    m_dialogsShown = 0;
    m_dialogWatch.start();
}

void TestFileDialogs::cleanup()
{
    // Stopped first, so that no tick looks for a dialog while the window is being taken down.
    m_dialogWatch.stop();
    m_form.reset();
    m_feedback.reset();
    // A step still queued means that fewer dialogs opened than the test planned for. Tests that do
    // not compare m_dialogsShown rely on this check.
    QVERIFY(m_steps.isEmpty());
}

// Called by the timer from within the dialog's own event loop. Most ticks find no file dialog and
// return at once; the cast gives null for any other modal widget.
void TestFileDialogs::answerShownDialog()
{
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
        return;
    // Marked before the step runs, because a step may itself run the event loop (QTRY_COMPARE
    // does) and let the timer fire again. Without the mark the same dialog would use up the next
    // step as well.
    dialog->setProperty("answered", true);
    ++m_dialogsShown;
    if (m_steps.isEmpty())
        QFAIL("a file dialog nobody expected");
    else
        m_steps.takeFirst()(*dialog);
    // A dialog the step left open is rejected.
    if (dialog->isVisible())
        dialog->reject();
}

// Replaces the whole queue. Call it before the click, since the click returns only once the dialog
// has closed.
void TestFileDialogs::answerDialogs(QList<DialogStep> steps)
{
    m_steps = std::move(steps);
}

DialogStep TestFileDialogs::choose(const QString &fileName)
{
    // The name is captured by value because the step runs long after choose has returned.
    return [fileName](QFileDialog &dialog) {
        // selectFile leaves the name field alone while it has the focus.
        if (QWidget *focused = dialog.focusWidget())
            focused->clearFocus();
        dialog.selectFile(fileName);
        // QFileDialog's accept is protected, while QDialog's is public and virtual. The cast makes
        // the call legal and still runs QFileDialog's version, with its own checks of the chosen
        // name.
        static_cast<QDialog &>(dialog).accept(); // as the dialog's own button does
    };
}

DialogStep TestFileDialogs::cancel()
{
    return [](QFileDialog &dialog) { dialog.reject(); };
}

void TestFileDialogs::dialogsOfferOneRtnFilter_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("label");
    // The two labels differ in case ("Pic" and "PIC"), and the comparison is exact.
    QTest::newRow("open dialog") << false << "Pic Ringtone File";
    QTest::newRow("save dialog") << true << "PIC Ringtone File";
}

void TestFileDialogs::dialogsOfferOneRtnFilter()
{
    QFETCH(bool, save);
    QFETCH(QString, label);
    // Two of these three files match the filter and one does not. Each is created empty and closed
    // at the end of its turn.
    for (const char *name : {"upper.RTN", "lower.rtn", "other.txt"}) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString dir = m_dir->path();
    // Capturing by reference is fine here: the step runs inside the click below, while the locals
    // still exist.
    answerDialogs({[&](QFileDialog &dialog) {
        // Qt's own dialog, modal over the main window.
        QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        QCOMPARE(dialog.parentWidget(), m_form.get());
        QCOMPARE(dialog.acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QCOMPARE(dialog.defaultSuffix(), QStringLiteral("RTN"));
        // Centred across the screen, a third of the free height above it
        // (within the window frame, which is known only once shown).
        const QRect free = m_form->screen()->availableGeometry();
        const QRect frame = dialog.frameGeometry();
        QVERIFY2(qAbs(frame.center().x() - free.center().x()) <= 4, qPrintable(QString::number(frame.x())));
        // Twice the space above must equal the space below, within 6 pixels. A dialog 300 high on
        // a free height of 900 leaves 600, so 200 above and 400 below, and 200 * 2 - 400 is 0.
        QVERIFY2(qAbs((frame.top() - free.top()) * 2 - (free.bottom() - frame.bottom())) <= 6,
                 qPrintable(QString::number(frame.y())));

        auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QCOMPARE(types->count(), 1);
        QCOMPARE(types->currentText(), label);

        // Names are matched without regard to case; other files stay hidden.
        dialog.setDirectory(dir);
        auto *model = dialog.findChild<QFileSystemModel *>();
        QVERIFY(model);
        // The model reads the folder in the background, so the count is polled until both matching
        // files have appeared.
        QTRY_COMPARE(model->rowCount(model->index(dir)), 2);
        QStringList listed;
        for (int row = 0; row < 2; ++row)
            listed << model->index(row, 0, model->index(dir)).data().toString();
        // Sorted, so that the order in which the model lists the files does not matter.
        listed.sort();
        QCOMPARE(listed, (QStringList{"lower.rtn", "upper.RTN"}));
        dialog.reject();
    }});
    click(save ? m_form->Button3 : m_form->Button2);
    QCOMPARE(m_dialogsShown, 1);
    QVERIFY(m_feedback->boxes.isEmpty());
}

void TestFileDialogs::cancelChangesNothing()
{
    m_form->table().assign(Std({"C=4", "D=8"}));
    const QString opened = path("a.RTN");
    QFile file(opened);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("E=2\r\n");
    file.close();

    const QString dir = m_dir->path();
    // One step for each of the five clicks: cancel an open, cancel a save with a name typed in,
    // open a.RTN, cancel, then check what is offered.
    answerDialogs({
        [dir](QFileDialog &dialog) {
            dialog.setDirectory(dir);
            dialog.reject();
        },
        [](QFileDialog &dialog) {
            fileNameEdit(dialog)->setText(QStringLiteral("never.RTN"));
            dialog.reject();
        },
        choose(opened),
        cancel(),
        [opened](QFileDialog &dialog) {
            QCOMPARE(offered(dialog), opened);
            dialog.reject();
        },
    });
    click(m_form->Button2);
    click(m_form->Button3);
    QCOMPARE(LinesOf(m_form->table().lines()), (Lines{"C=4", "D=8"}));
    QVERIFY(!QFile::exists(path("never.RTN")));
    QVERIFY(m_form->OpenDialog1.FileName().isEmpty());
    QVERIFY(m_form->SaveDialog1.FileName().isEmpty());

    // A cancelled dialog keeps the path it had.
    click(m_form->Button2);
    QCOMPARE(LinesOf(m_form->table().lines()), Lines{"E=2"});
    click(m_form->Button2);
    // The click above was cancelled, yet the path of the last accepted dialog stays.
    QCOMPARE(m_form->OpenDialog1.FileName(), opened);
    click(m_form->Button2);
    QCOMPARE(LinesOf(m_form->table().lines()), Lines{"E=2"});
    QCOMPARE(m_dialogsShown, 5);
    QVERIFY(m_feedback->boxes.isEmpty());
}

void TestFileDialogs::eachDialogRemembersItsOwnPath()
{
    const QString saved = path("saved.RTN");
    const QString missing = path("missing.RTN");
    QString seen;
    const auto note = [&seen](QFileDialog &dialog) {
        seen = offered(dialog);
        dialog.reject();
    };

    // Nine steps for nine commands, in the order of the lines below. `note` records the offered
    // path and cancels, so it leaves the dialog's memory as it was.
    answerDialogs({note, note, choose(saved), note, note, choose(saved), choose(missing), note, note});
    click(m_form->Button2);
    QCOMPARE(seen, QString()); // nothing before the first use
    click(m_form->Button3); // an untitled tune: Save is Save As
    QCOMPARE(seen, QString());
    // Save As is used from here on because a tune that has a file is saved by Button3 without a
    // dialog.
    saveAs(); // save
    saveAs();
    QCOMPARE(seen, saved);
    click(m_form->Button2);
    QCOMPARE(seen, QString()); // the open dialog has its own
    click(m_form->Button2); // open what was saved
    click(m_form->Button2); // a failed load still ends the dialog with a file
    QCOMPARE(m_feedback->boxes.size(), 1);
    click(m_form->Button2);
    QCOMPARE(seen, missing);
    saveAs(); // the tune's own file
    // The failed load of missing.RTN changed the open dialog's path but not the file the tune
    // belongs to.
    QCOMPARE(seen, saved);
    QCOMPARE(m_dialogsShown, 9);
}

void TestFileDialogs::nameWithoutExtensionGetsRtn_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("save: no extension") << true << "tune" << "tune.RTN";
    QTest::newRow("open: no extension") << false << "tune" << "tune.RTN";
    // An extension that is already there stays as typed, in its own case; RTN is added only where
    // there is none.
    QTest::newRow("save: extension kept") << true << "tune.rtn" << "tune.rtn";
    QTest::newRow("save: other extension kept") << true << "tune.txt" << "tune.txt";
}

void TestFileDialogs::nameWithoutExtensionGetsRtn()
{
    QFETCH(bool, save);
    QFETCH(QString, typed);
    QFETCH(QString, fileName);
    // Opening needs the file to exist. For saving it must not, or the replace question would break
    // the check for no boxes.
    if (!save) {
        QFile file(path(fileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("F=1\r\n");
    }
    m_form->table().assign(Std({"G=2"}));
    // A folder of the typed name in the working folder must not matter.
    QTemporaryDir elsewhere;
    QVERIFY(QDir(elsewhere.path()).mkdir(typed));
    const QString workingFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    // Restores the folder even when a failed check returns early. Declared after `elsewhere`, it
    // runs first, so the working folder is left before it is deleted.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(workingFolder); });

    const QString dir = m_dir->path();
    // The name is typed and confirmed with Return, as a user would do it, instead of going through
    // selectFile as choose does.
    answerDialogs({[dir, typed](QFileDialog &dialog) {
        dialog.setDirectory(dir);
        QLineEdit *edit = fileNameEdit(dialog);
        edit->clear();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
    }});
    click(save ? m_form->Button3 : m_form->Button2);
    QVERIFY(m_feedback->boxes.isEmpty());
    QCOMPARE(m_dialogsShown, 1);
    const TuneFileDialog &dialog = save ? m_form->SaveDialog1 : m_form->OpenDialog1;
    QCOMPARE(dialog.FileName(), path(fileName));
    if (save) {
        QFile file(path(fileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("G=2\r\n"));
    } else {
        QCOMPARE(LinesOf(m_form->table().lines()), Lines{"F=1"});
    }
}

void TestFileDialogs::saveAsAsksBeforeReplacingAndOpenGivesTheTuneBack()
{
    const QString fileName = path("tune.RTN");
    QFile old(fileName);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Longer than any tune written here, so leftovers of the old content would show in the size.
    old.write(QByteArray(1000, 'x'));
    old.close();

    // No keeps the other file; Yes saves the starting table over it, then
    // it is changed and opened again.
    m_feedback->answers = {Answer::No, Answer::Yes};
    answerDialogs({choose(fileName), choose(fileName), choose(fileName)});
    click(m_form->Button3);
    QCOMPARE(QFileInfo(fileName).size(), 1000);
    click(m_form->Button3);
    QCOMPARE(m_feedback->boxTexts(), QStringList(2, QStringLiteral("tune.RTN already exists.\nDo you want to replace it?")));
    QCOMPARE(m_feedback->boxes[0].flags, Box::YesNo);
    // 32 starting rows of "0=0" with CR LF are 32 * 5 = 160 bytes.
    QCOMPARE(QFileInfo(fileName).size(), 160);
    m_feedback->boxes.clear();
    m_form->table().assign(Std({"C=4"}));
    click(m_form->Button2);
    QCOMPARE(LinesOf(m_form->table().lines()), Lines(32, "0=0"));
    QVERIFY(m_feedback->boxes.isEmpty());
}

void TestFileDialogs::fileErrorsReachTheBox_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // %1 stands for the full path, filled in by the test. The space in this name and the non-ASCII
    // letter in the next must reach the message unchanged.
    QTest::newRow("open a missing file") << false << "gone .RTN" << "Cannot open file %1.";
    QTest::newRow("save into a missing folder") << true << QString::fromUtf8("nö/t.RTN") << "Cannot create file %1.";
}

void TestFileDialogs::fileErrorsReachTheBox()
{
    QFETCH(bool, save);
    QFETCH(QString, name);
    QFETCH(QString, message);
    m_form->table().assign(Std({"C=4"}));
    answerDialogs({choose(path(name))});
    click(save ? m_form->Button3 : m_form->Button2);
    QCOMPARE(m_feedback->boxes.size(), 1);
    QCOMPARE(m_feedback->boxes[0].text, message.arg(path(name)));
    QCOMPARE(m_feedback->boxes[0].caption, ApplicationTitle());
    QCOMPARE(m_feedback->boxes[0].flags, Box::Ok | Box::IconError);
    // A failed load leaves the table as it was.
    QCOMPARE(LinesOf(m_form->table().lines()), Lines{"C=4"});
    QVERIFY(!QFile::exists(path(name)));

    // The dialog ended with a file, so it offers that path the next time.
    QString seen;
    answerDialogs({[&seen](QFileDialog &dialog) {
        seen = offered(dialog);
        dialog.reject();
    }});
    click(save ? m_form->Button3 : m_form->Button2);
    QCOMPARE(seen, path(name));
}

// "<missing>" keeps a file that cannot be opened apart from an empty one when a comparison fails.
static QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A zero byte cuts the file's second line: Open says so, and every Save of
// that tune asks first, until New replaces it.
void TestFileDialogs::cutFileToldOnOpenAndAskedOnSave()
{
    const QString fileName = path("cut.RTN");
    const QByteArray bytes("100=4\r\n1\0 02=4\r\n200=8\r\n", 23);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    const QString cut = QStringLiteral("Line 2 was cut at a zero byte; 14 bytes after it were not read.");

    answerDialogs({choose(fileName)});
    click(m_form->Button2);
    QCOMPARE(LinesOf(m_form->table().lines()), (Lines{"100=4", "1"}));
    QCOMPARE(m_feedback->boxes.size(), 1);
    QCOMPARE(m_feedback->boxes[0].text, cut);
    QCOMPARE(m_feedback->boxes[0].caption, QStringLiteral("Warning"));
    QCOMPARE(m_feedback->boxes[0].flags, Box::Ok);

    // No: no dialog, nothing written.
    m_feedback->boxes.clear();
    m_feedback->answers = {Answer::No};
    // No step is queued, so a dialog opening here would fail the test.
    click(m_form->Button3);
    QCOMPARE(m_feedback->boxes.size(), 1);
    QCOMPARE(m_feedback->boxes[0].text, "This tune was cut when it was opened: " + cut + " Save anyway?");
    QCOMPARE(m_feedback->boxes[0].caption, QStringLiteral("Warning"));
    QCOMPARE(m_feedback->boxes[0].flags, Box::YesNo);
    QCOMPARE(readAll(fileName), bytes);

    // Yes: saved as the table holds it, to the tune's own file, no dialog.
    m_feedback->answers = {Answer::Yes};
    click(m_form->Button3);
    QCOMPARE(m_dialogsShown, 1);
    // The box from the refused save is still in the list, so this one makes two.
    QCOMPARE(m_feedback->boxes.size(), 2);
    QCOMPARE(readAll(fileName), QByteArray("100=4\r\n1\r\n"));

    // After New, nothing is asked.
    m_feedback->answers = {Answer::Yes};
    click(m_form->Button5);
    // Drops any box New itself may have brought, so that only those of the next Save count.
    m_feedback->boxes.clear();
    answerDialogs({choose(path("new.RTN"))});
    click(m_form->Button3);
    QVERIFY2(m_feedback->boxes.isEmpty(), qPrintable(m_feedback->boxTexts().join('\n')));
    QCOMPARE(QFileInfo(path("new.RTN")).size(), 160);
}

// Saving a file that has a second name asks before giving the chosen name a
// file of its own; No keeps both names on the old tune.
void TestFileDialogs::fileWithSeveralNamesAskedBeforeSplit()
{
    const QString first = path("first.RTN");
    const QString second = path("second.RTN");
    QFile file(first);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old=1\r\n") == 7);
    file.close();
    // Both names lie in one folder, as a hard link needs a common file system. link returns 0 on
    // success.
    QCOMPARE(::link(QFile::encodeName(first).constData(), QFile::encodeName(second).constData()), 0);
    const QString question = QStringLiteral("This file has 2 names (hard links). Saving gives this name a new file of "
                                            "its own; the other name keeps the old tune. Save anyway?");

    const QString replace = QStringLiteral("first.RTN already exists.\nDo you want to replace it?");

    m_feedback->answers = {Answer::Yes, Answer::No};
    answerDialogs({choose(first)});
    click(m_form->Button3);
    QCOMPARE(m_feedback->boxTexts(), (QStringList{replace, question}));
    QCOMPARE(m_feedback->boxes[1].caption, QStringLiteral("Warning"));
    QCOMPARE(m_feedback->boxes[1].flags, Box::YesNo);
    QCOMPARE(readAll(first), QByteArray("old=1\r\n"));

    m_feedback->answers = {Answer::Yes, Answer::Yes};
    // The refused save left the tune without a file of its own, so Button3 asks for a name again.
    answerDialogs({choose(first)});
    click(m_form->Button3);
    QCOMPARE(m_feedback->boxTexts(), (QStringList{replace, question, replace, question}));
    QCOMPARE(QFileInfo(first).size(), 160);
    // The save must put a new file under the chosen name; writing into the existing one would
    // change this name's content too.
    QCOMPARE(readAll(second), QByteArray("old=1\r\n"));
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
