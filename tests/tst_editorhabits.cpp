// The Linux window's habits of an editor, driven as a user would: the title
// with the file and the unsaved mark, Save without a dialog once the tune
// has a file, Save As always asking, File ▸ Open Recent with a missing file
// greyed and removable, File ▸ Examples, Edit ▸ Insert Row with its Undo,
// the port field, and a download's result cleared by the next edit.

#include "app/form1.h"
#include "app/valuelisteditor.h"
#include "tests/boxes.h"
#include "tests/dialogwatch.h"
#include "tests/namedchild.h"
#include "tests/settings.h"
#include "tests/tunelines.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <memory>

using Lines = QList<QByteArray>;

// Each test gets a new window and box recorder, while the settings, the folder and the dialog
// answers are shared by the whole run. Files written by one test stay there for the next, so the
// tests use different file names. File dialogs and boxes are answered by m_dialogs and m_boxes,
// set up before the step that brings them up.
class TestEditorHabits : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void titleNamesTheTuneAndMarksChanges();
    void saveUsesTheTunesFileAndSaveAsAsks();
    void recentTunesAndExamples();
    void insertRowIsOneStep();
    void theResultGoesWithTheNextEdit();
    void thePortFieldShowsThePortInUse();

private:
    // Null while the current cell has no line edit. The editor can change when the current cell
    // does, so it is looked up at each use and not kept.
    QLineEdit *editor() const { return qobject_cast<QLineEdit *>(m_form->ValueListEditor1->currentEditor()); }
    // Replaces the cell's text through real key presses, so edits, undo steps and the title react
    // as they do for a user. An empty text types nothing and leaves the cell's text selected.
    void typeInto(int row, const QString &text)
    {
        // A widget gets the keyboard focus only in an active window, and both arrive through the
        // event loop, hence the waiting check below.
        m_form->activateWindow();
        m_form->ValueListEditor1->goToCell(row, TuneTable::Note);
        m_form->ValueListEditor1->focusCurrentCell();
        QTRY_VERIFY(editor() && editor()->hasFocus());
        editor()->selectAll();
        QTest::keyClicks(editor(), text);
    }
    // Asks the platform window, because Qt replaces the [*] placeholder for the unsaved mark
    // there; windowTitle() would return it unreplaced.
    QString shownTitle() const { return m_form->windowHandle()->title(); }
    QString file(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    void writeTune(const char *name, const QByteArray &text)
    {
        // The file is closed when the function returns, so its bytes are on disk before the window
        // opens it.
        QFile out(file(name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    TempSettings m_settings;
    QTemporaryDir m_dir;
    std::unique_ptr<BoxRecorder> m_boxes;
    std::unique_ptr<TForm1> m_form;
    FileDialogAnswers m_dialogs;
};

void TestEditorHabits::init()
{
    QVERIFY(m_settings.isValid() && m_dir.isValid());
    // Recent tunes are kept in these settings and would turn up in the next test's menu. They are
    // cleared before the window is made, so that it starts without them.
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("tunvale"), QStringLiteral("tunvale")).clear();
    m_boxes = std::make_unique<BoxRecorder>();
    m_form = std::make_unique<TForm1>(m_boxes->answerer());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestEditorHabits::cleanup()
{
    // The window was given the recorder's answerer, so it goes first.
    m_form.reset();
    m_boxes.reset();
}

void TestEditorHabits::titleNamesTheTuneAndMarksChanges()
{
    QCOMPARE(shownTitle(), QStringLiteral("Tunvale"));
    typeInto(0, QStringLiteral("5"));
    QCOMPARE(shownTitle(), QStringLiteral("*Tunvale"));
    QVERIFY(m_form->isWindowModified());

    writeTune("melody.RTN", "100=4\r\n");
    // The typed 5 is unsaved, so opening a file asks first; this answer lets it go and the file
    // opens.
    m_boxes->answers = {Answer::No}; // Don't Save
    m_form->document().openFile(FilePathOf(file("melody.RTN")));
    QCOMPARE(shownTitle(), QStringLiteral("melody.RTN – Tunvale"));
    QVERIFY(!m_form->isWindowModified());
    typeInto(0, QStringLiteral("105"));
    QCOMPARE(shownTitle(), QStringLiteral("*melody.RTN – Tunvale"));
    // Undo back to the file's text: clean again.
    Action(*m_form, "UndoAction")->trigger();
    // One undo takes back all three typed digits, and the table equals the file again.
    QCOMPARE(shownTitle(), QStringLiteral("melody.RTN – Tunvale"));
}

void TestEditorHabits::saveUsesTheTunesFileAndSaveAsAsks()
{
    typeInto(0, QStringLiteral("100"));
    // The tune has no file yet, so this first Ctrl+S has to ask for a name.
    m_dialogs.answer({file("first.RTN")});
    QTest::keySequence(editor(), QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(m_dialogs.shown, 1);
    QCOMPARE(shownTitle(), QStringLiteral("first.RTN – Tunvale"));

    // Now it has its file: Ctrl+S writes there, no dialog, no question.
    typeInto(0, QStringLiteral("105"));
    // answer() also starts the count of shown dialogs again: it was 1 above and must be 0 after
    // this save.
    m_dialogs.answer({});
    QTest::keySequence(editor(), QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(m_dialogs.shown, 0);
    QVERIFY(m_boxes->boxes.isEmpty());
    QFile saved(file("first.RTN"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Only the note was typed, so the duration is still the starting 0, and lines end in CR LF.
    QCOMPARE(saved.readLine(), QByteArray("105=0\r\n"));
    QVERIFY(!m_form->isWindowModified());

    // Ctrl+Shift+S always asks, offering the tune's own file.
    m_dialogs.answer({file("second.RTN")});
    QTest::keySequence(editor(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    QCOMPARE(m_dialogs.shown, 1);
    QCOMPARE(m_dialogs.offered, QStringList{file("first.RTN")});
    QCOMPARE(shownTitle(), QStringLiteral("second.RTN – Tunvale"));
    QVERIFY(QFile::exists(file("second.RTN")));
}

void TestEditorHabits::recentTunesAndExamples()
{
    writeTune("one.RTN", "100=4\r\n");
    writeTune("two.RTN", "105=4\r\n");
    m_form->document().openFile(FilePathOf(file("one.RTN")));
    m_form->document().openFile(FilePathOf(file("two.RTN")));
    // Removed after it was opened, so its entry is in the list and its file is not.
    QFile::remove(file("one.RTN"));

    QMenu *recent = Menu(*m_form, "OpenRecentMenu");
    // The menu is never popped up here, so the signal that brings its entries up to date is sent
    // by hand. The actions are fetched again after each such signal.
    emit recent->aboutToShow();
    QList<QAction *> items = recent->actions();
    QVERIFY(items.size() >= 2);
    QCOMPARE(items[0]->text(), QStringLiteral("&1 two.RTN"));
    QVERIFY(items[0]->isEnabled());
    // The tune opened last comes first, so one.RTN is second.
    QCOMPARE(items[1]->text(), QStringLiteral("&2 one.RTN"));
    QVERIFY(!items[1]->isEnabled()); // missing: greyed
    // Kept in the settings, for the next run.
    QCOMPARE(SavedRecentTunes(), (QStringList{file("two.RTN"), file("one.RTN")}));

    QAction *remove = Action(*m_form, "RemoveMissingAction");
    QVERIFY(remove->isEnabled());
    remove->trigger();
    QCOMPARE(SavedRecentTunes(), QStringList{file("two.RTN")});
    emit recent->aboutToShow();
    QCOMPARE(recent->actions()[0]->text(), QStringLiteral("&1 two.RTN"));
    QVERIFY(!Action(*m_form, "RemoveMissingAction")->isEnabled());

    // A recent tune opens as Open does.
    m_form->document().newTune();
    m_boxes->boxes.clear();
    emit recent->aboutToShow();
    recent->actions()[0]->trigger();
    // The table takes the file's rows and is not filled up to 32: one line in the file, one row
    // here.
    QCOMPARE(LinesOf(m_form->table().lines()), Lines{"105=4"});

    // The examples beside the program in the build folder.
    QMenu *examples = Menu(*m_form, "ExamplesMenu");
    emit examples->aboutToShow();
    QStringList names;
    for (QAction *example : examples->actions())
        names << example->text();
    QCOMPARE(names, (QStringList{"melody.RTN", "pause-end.RTN", "scale.RTN"}));
    examples->actions().last()->trigger();
    QCOMPARE(shownTitle(), QStringLiteral("scale.RTN – Tunvale"));
    QCOMPARE(m_form->table().count(), 32);
}

void TestEditorHabits::insertRowIsOneStep()
{
    // Rows count from 0 here, so this is the third row of the 32.
    typeInto(2, QStringLiteral("100"));
    QTest::keySequence(editor(), QKeySequence(Qt::CTRL | Qt::Key_I));
    QCOMPARE(m_form->table().count(), 33);
    // The new row takes the current place and moves the typed row down to index 3; the current
    // cell stays at index 2, now on the new row.
    QCOMPARE(m_form->table().line(2), std::string_view("0=0"));
    QCOMPARE(m_form->table().line(3), std::string_view("100=0"));
    QCOMPARE(m_form->ValueListEditor1->currentIndex().row(), 2);
    QCOMPARE(Action(*m_form, "UndoAction")->text(), QStringLiteral("Undo Insert Row"));
    QTest::keySequence(editor(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(m_form->table().count(), 32);
    // Typing and inserting are separate steps: one Ctrl+Z removes the inserted row and keeps the
    // typed 100.
    QCOMPARE(m_form->table().line(2), std::string_view("100=0"));
}

void TestEditorHabits::theResultGoesWithTheNextEdit()
{
    // The start table's durations are refused: nothing reaches a port.
    m_form->Button1->click();
    QCOMPARE(m_form->statusText(), QStringLiteral("Not sent: row 1, duration refused."));
    QTest::keyClicks(editor(), QStringLiteral("4"));
    QCOMPARE(m_form->statusText(), TForm1::FirstStatusText);

    m_form->Button1->click();
    QVERIFY(m_form->statusText() != TForm1::FirstStatusText);
    // Undo changes the table too, so it clears the result just as typing does.
    QTest::keySequence(editor(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(m_form->statusText(), TForm1::FirstStatusText);

    // Leaving an emptied row says it went, and how to bring it back.
    typeInto(4, QString());
    // Empties the note, moves right to the duration and waits for that cell's editor, then empties
    // it as well. The row is deleted when Down leaves it, not before: 32 rows become 31. The
    // message counts from 1, so index 4 is its row 5.
    QTest::keyClick(editor(), Qt::Key_Backspace);
    QTest::keyClick(editor(), Qt::Key_Right);
    QTRY_VERIFY(editor() && editor()->hasFocus());
    QTest::keyClick(editor(), Qt::Key_Backspace);
    QTest::keyClick(editor(), Qt::Key_Down);
    QCOMPARE(m_form->table().count(), 31);
    QCOMPARE(m_form->statusText(), QStringLiteral("Row 5 was empty and was deleted; Ctrl+Z brings it back"));
}

void TestEditorHabits::thePortFieldShowsThePortInUse()
{
    qputenv(ComPortVariable, "/dev/ttyUSB7");
    // With no port option given, the port comes from the environment variable.
    m_form->setPortOption({});
    QCOMPARE(m_form->portText(), QStringLiteral("Port: /dev/ttyUSB7"));
    auto *field = m_form->StatusBar1->findChild<QLabel *>(QStringLiteral("PortText"));
    QVERIFY(field && field->isVisible());
    // At the right of the status text.
    QVERIFY(field->x() > m_form->StatusBar1->findChild<QLabel *>(QStringLiteral("StatusText"))->x());
    // The variable is still set here, so this shows that a given option wins over it.
    m_form->setPortOption("/dev/ttyACM3");
    QCOMPARE(m_form->portText(), QStringLiteral("Port: /dev/ttyACM3"));
    qunsetenv(ComPortVariable);
}

// The tests need real windows and key focus, so the main function has to create a QApplication.
QTEST_MAIN(TestEditorHabits)
#include "tst_editorhabits.moc"
