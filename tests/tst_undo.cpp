// Undo and redo in the real window: every change the user makes to the tune
// is one step of Edit ▸ Undo, with its keys pressed where the user has the
// focus, in the cell's edit box.

#include "cli/commandline.h"
#include "app/form1.h"
#include "app/valuelisteditor.h"
#include "tests/boxes.h"
#include "tests/namedchild.h"
#include "tests/tunelines.h"

#include <QAbstractItemModelTester>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <memory>

using Lines = QList<QByteArray>;

namespace {
// Kept without line ends: init() joins these with CR LF to write tune.RTN, and the table is
// compared with the same list once that file is open.
const Lines TuneFileLines{"PAUSE=1", "200=8", "END=255"};
} // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each case
// gets a new window and history. Scripts go through act(), and most undo and redo keys through
// pressInEditBox(), so that the keys take the user's path through the focused edit box instead of
// calling the history directly.
class TestUndo : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyChangeIsOneStep_data();
    void everyChangeIsOneStep();
    void undoShowsWhereTheChangeWas();
    void editMenuNamesTheStep();
    void redoKeys_data();
    void redoKeys();
    void tuneOpenedAtStartIsNoStep();

private:
    // Runs one line of a test's script; see everyChangeIsOneStep_data.
    void act(const QString &line);
    // Looked up at each use and not stored, because the grid's editor can change when the current
    // cell does. Null when no editor is open or it is not a line edit.
    QLineEdit *editor() const { return qobject_cast<QLineEdit *>(m_form->ValueListEditor1->currentEditor()); }
    void pressInEditBox(const QKeySequence &keys);

    QTemporaryDir m_dir;
    std::unique_ptr<BoxRecorder> m_boxes;
    std::unique_ptr<TForm1> m_form;
    // Declared last so that the testers are destroyed before the form whose models they watch,
    // should cleanup() not have run.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;
};

// The folder is shared by all cases, but the file is written anew for each one; opening it with
// WriteOnly truncates what was there.
void TestUndo::init()
{
    QVERIFY(m_dir.isValid());
    QFile file(m_dir.filePath(QStringLiteral("tune.RTN")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(TuneFileLines.join("\r\n") + "\r\n");
    file.close();

    m_boxes = std::make_unique<BoxRecorder>();
    m_form = std::make_unique<TForm1>(m_boxes->answerer());
    // The model over the tune, and the marks the grid shows.
    QAbstractItemModel *shown = m_form->ValueListEditor1->model();
    // The grid shows a proxy over the tune's model. Both layers get a tester, since a wrong row
    // signal in either one can break the view after an undo; with QtTest reporting, such a fault
    // fails the running test.
    QCOMPARE(qobject_cast<QAbstractProxyModel *>(shown)->sourceModel(), &m_form->tuneModel());
    for (QAbstractItemModel *model : {static_cast<QAbstractItemModel *>(&m_form->tuneModel()), shown})
        m_testers.push_back(std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::QtTest));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->activateWindow();
    // A widget has keyboard focus only in the active window, so the hasFocus() waits in the tests
    // would time out without this.
    QTRY_COMPARE(QApplication::activeWindow(), m_form.get());
}

void TestUndo::cleanup()
{
    // The order matters: the testers watch models reached through the form, and the form was given
    // the recorder's answerer, so each goes before what it depends on.
    m_testers.clear();
    m_form.reset();
    m_boxes.reset();
}

void TestUndo::pressInEditBox(const QKeySequence &keys)
{
    // An undo or a move can put the edit box in another cell, so wait for one that has the focus.
    // A failure here returns from this helper only; the caller runs on.
    QTRY_VERIFY(editor() && editor()->hasFocus());
    QTest::keySequence(editor(), keys);
}

// "cell R C": the user clicks there. "keys K": a key sequence in the edit
// box. "type T": typed there. "New", "Open": the commands, with Yes to New's
// question. "drop": the tune file dropped on the window.
void TestUndo::act(const QString &line)
{
    const QString verb = line.section(u' ', 0, 0);
    // Everything after the first space, so "cell 4 1" gives "4 1", which is split again into row
    // and column below.
    const QString rest = line.section(u' ', 1);
    auto *grid = m_form->ValueListEditor1;
    if (verb == QLatin1String("cell")) {
        const QModelIndex index = grid->model()->index(rest.section(u' ', 0, 0).toInt(), rest.section(u' ', 1).toInt());
        // A row outside the viewport has its rectangle outside too, and the click would miss it.
        grid->scrollTo(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        QCOMPARE(grid->currentIndex(), index);
    } else if (verb == QLatin1String("keys")) {
        pressInEditBox(QKeySequence::fromString(rest));
    } else if (verb == QLatin1String("type")) {
        QTRY_VERIFY(editor() && editor()->hasFocus());
        QTest::keyClicks(editor(), rest);
    } else if (verb == QLatin1String("New")) {
        // Set before the trigger, because the question is asked while the action runs.
        m_boxes->answers = {Answer::Yes};
        Action(*m_form, "NewAction")->trigger();
    } else if (verb == QLatin1String("Open")) {
        // Don't Save, when the question comes; it is no step of the history.
        m_boxes->answers = {Answer::No};
        m_form->document().openFile(FilePathOf(m_dir.filePath(QStringLiteral("tune.RTN"))));
        // Only the save question is taken out, so everyChangeIsOneStep can still expect no boxes
        // after "Open"; a box with other flags, such as an error, stays and fails that count.
        m_boxes->boxes.removeIf([](const ShownBox &box) { return box.flags == Box::YesNoCancel; });
    } else if (verb == QLatin1String("drop")) {
        // The events hold only a pointer to this data, so it has to outlive both of them.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("tune.RTN")))});
        const QPoint at = m_form->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &drop);
        // The file opens after the drop event has returned, so the table is polled, not compared
        // at once.
        QTRY_COMPARE(LinesOf(m_form->table().lines()), TuneFileLines);
    } else {
        QFAIL(qPrintable("unknown step " + line));
    }
}

void TestUndo::everyChangeIsOneStep_data()
{
    QTest::addColumn<Lines>("start");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<Lines>("after");
    QTest::addColumn<QStringList>("steps"); // the Undo item's text before each undo, the last first

    // Row 4 differs from its 31 neighbours, so deleting the wrong row, or putting it back in the
    // wrong place, shows in the comparison.
    Lines tune(32, "100=4");
    tune[4] = "35=2";
    Lines deleted = tune;
    deleted.removeAt(4);
    Lines typed = tune;
    typed[2] = "125=4";
    QTest::newRow("Ctrl+Delete: the same 32 rows back")
        << tune << QStringList{"cell 4 1", "keys Ctrl+Del"} << deleted << QStringList{"Undo Delete Row"};
    // The click selects the cell's text, so "100" becomes "120", then "12", then "125": three
    // bursts of keys merged into one step.
    QTest::newRow("typing into one cell: one step")
        << tune << QStringList{"cell 2 0", "type 120", "keys Backspace", "type 5"}
        << typed << QStringList{"Undo Edit Cell"};
    // The rows go 5=1, 7=1, 7=3, 9=3. Home puts the cursor at the start so that Left leaves the
    // box. The last edit is in the same cell as the first but must not merge with it, as another
    // cell was edited between.
    QTest::newRow("typing into two cells, and back into the first: three steps")
        << Lines{"5=1", "6=2"}
        << QStringList{"cell 0 0", "type 7", "keys Right", "type 3", "keys Home", "keys Left", "type 9"}
        << Lines{"9=3", "6=2"} << QStringList{"Undo Edit Cell", "Undo Edit Cell", "Undo Edit Cell"};
    // Row 1 goes from "6=2" to "=2" to "=", and Down then removes it because it is left empty.
    // Undo passes through the same states backwards.
    QTest::newRow("emptied row left: its two edits and its deletion")
        << Lines{"5=1", "6=2", "7=3"} << QStringList{"cell 1 0", "keys Backspace", "keys Right", "keys Backspace", "keys Down"}
        << Lines{"5=1", "7=3"} << QStringList{"Undo Delete Row", "Undo Edit Cell", "Undo Edit Cell"};
    QTest::newRow("Esc on an empty row") << Lines{"5=1", "=", "7=3"} << QStringList{"cell 1 1", "keys Esc"}
                                         << Lines{"5=1", "7=3"} << QStringList{"Undo Delete Row"};
    // No steps means the history's count is 0 after Esc: the typing's step has to be gone, not
    // merely undone.
    QTest::newRow("typing undone with Esc: no step")
        << Lines{"5=1"} << QStringList{"cell 0 1", "type 99", "keys Esc"} << Lines{"5=1"} << QStringList{};
    QTest::newRow("\"=\" in a note: refused, no step")
        << Lines{"5=1"} << QStringList{"cell 0 0", "type ="} << Lines{"5=1"} << QStringList{};
    QTest::newRow("the blank row of an empty tune typed into, then deleted")
        << Lines{} << QStringList{"cell 0 0", "type 5", "keys Ctrl+Del"} << Lines{}
        << QStringList{"Undo Delete Row", "Undo Edit Cell"};
    QTest::newRow("New") << Lines{"5=1", "6=2"} << QStringList{"New"} << Lines(32, "0=0")
                         << QStringList{"Undo New Tune"};
    // Opening a file keeps the older history, so the typing before it can still be undone after
    // the Open is.
    QTest::newRow("Open: the table before back") << tune << QStringList{"cell 3 0", "type 1", "Open"} << TuneFileLines
                                                 << QStringList{"Undo Open tune.RTN", "Undo Edit Cell"};
    QTest::newRow("a dropped file") << Lines{"5=1"} << QStringList{"drop"} << TuneFileLines
                                    << QStringList{"Undo Open tune.RTN"};
}

void TestUndo::everyChangeIsOneStep()
{
    QFETCH(Lines, start);
    QFETCH(QStringList, script);
    QFETCH(Lines, after);
    QFETCH(QStringList, steps);

    // Assigning the start must add no step of its own, since the history's count is compared with
    // the script's steps alone.
    m_form->table().assign(Std(start));
    for (const QString &line : std::as_const(script)) {
        act(line);
        // A failed check inside act() returns from act() only, so the script has to be stopped
        // here.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(LinesOf(m_form->table().lines()), after);
    QCOMPARE(qsizetype(m_form->history().count()), steps.size());
    const bool refused = script.last() == QLatin1String("type =");
    // One box is expected for the refused "=" and one for New's question; every other script must
    // show none.
    QCOMPARE(m_boxes->boxes.size(), refused || script.contains(QStringLiteral("New")) ? 1 : 0);

    // Undone one by one to the start, and redone to the end, with the keys
    // pressed in the edit box; a further Ctrl+Z changes nothing.
    for (const QString &step : std::as_const(steps)) {
        QCOMPARE(Action(*m_form, "UndoAction")->text(), step);
        pressInEditBox(QKeySequence(Qt::CTRL | Qt::Key_Z));
    }
    QVERIFY(!Action(*m_form, "UndoAction")->isEnabled());
    QCOMPARE(LinesOf(m_form->table().lines()), start);
    const Lines undone = LinesOf(m_form->table().lines());
    // A line edit has an undo of its own, which this key could reach now that the action is
    // disabled; the table must still stay as it is.
    pressInEditBox(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(LinesOf(m_form->table().lines()), undone);
    for (qsizetype i = 0; i < steps.size(); ++i)
        pressInEditBox(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    QCOMPARE(LinesOf(m_form->table().lines()), after);
    QVERIFY(!Action(*m_form, "RedoAction")->isEnabled());
}

void TestUndo::undoShowsWhereTheChangeWas()
{
    m_form->table().assign(Std(Lines(60, "100=4")));
    m_form->ValueListEditor1->goToCell(40, TuneTable::Duration);
    QTest::keyClicks(editor(), QStringLiteral("8"));
    m_form->ValueListEditor1->goToCell(10, TuneTable::Note);
    QTest::keyClick(editor(), Qt::Key_Delete, Qt::ControlModifier);
    // Leaves the current cell away from both changes, so the undos below have to move it
    // themselves.
    m_form->ValueListEditor1->goToCell(0, TuneTable::Duration);

    pressInEditBox(QKeySequence::Undo); // the deleted row, back and current
    const auto current = [this] { return m_form->ValueListEditor1->currentIndex(); };
    // The row was deleted from its Note cell, yet it comes back with the Duration cell current.
    QCOMPARE(current(), m_form->ValueListEditor1->model()->index(10, TuneTable::Duration));
    pressInEditBox(QKeySequence::Undo); // the typing, in its own cell, its text selected to type over
    QCOMPARE(current(), m_form->ValueListEditor1->model()->index(40, TuneTable::Duration));
    QCOMPARE(editor()->text(), QStringLiteral("4"));
    QCOMPARE(editor()->selectedText(), QStringLiteral("4"));
    // Being current is not enough: the cell must also be scrolled fully into view.
    QVERIFY(m_form->ValueListEditor1->viewport()->rect().contains(m_form->ValueListEditor1->visualRect(current())));
    QCOMPARE(LinesOf(m_form->table().lines()), Lines(60, "100=4"));
}

void TestUndo::editMenuNamesTheStep()
{
    const QStringList menus = [this] {
        QStringList texts;
        for (QAction *menu : m_form->menuBar()->actions())
            texts << menu->text();
        return texts;
    }();
    QCOMPARE(menus, (QStringList{"&File", "&Edit", "&Device", "&Help"}));
    const QList<QAction *> edit = Menu(*m_form, "EditMenu")->actions();
    QCOMPARE(edit.size(), 4);
    QCOMPARE(edit[0], Action(*m_form, "UndoAction"));
    QCOMPARE(edit[1], Action(*m_form, "RedoAction"));
    QVERIFY(edit[2]->isSeparator());
    QCOMPARE(edit[3], Action(*m_form, "InsertRowAction"));
    QCOMPARE(Action(*m_form, "UndoAction")->text(), QStringLiteral("Undo"));
    QVERIFY(!Action(*m_form, "UndoAction")->isEnabled());
    QVERIFY(Action(*m_form, "UndoAction")->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Z)));
    QCOMPARE(Action(*m_form, "RedoAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // The standard redo keys differ by platform. All of them must work, while Ctrl+Shift+Z stays
    // first, as shortcut() returns the first of the list.
    for (const QKeySequence &keys : QKeySequence::keyBindings(QKeySequence::Redo))
        QVERIFY(Action(*m_form, "RedoAction")->shortcuts().contains(keys));

    m_form->ValueListEditor1->goToCell(3, TuneTable::Note);
    QTest::keyClick(editor(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(Action(*m_form, "UndoAction")->text(), QStringLiteral("Undo Delete Row"));
    Action(*m_form, "UndoAction")->trigger();
    QCOMPARE(Action(*m_form, "RedoAction")->text(), QStringLiteral("Redo Delete Row"));
    // A new window starts with 32 rows, so the deletion left 31 and the undo brought the row back.
    QCOMPARE(m_form->table().count(), 32);
    // Ctrl+Y redoes as well, as on Windows, also from inside the edit box.
    QVERIFY(Action(*m_form, "RedoAction")->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
    pressInEditBox(QKeySequence(Qt::CTRL | Qt::Key_Y));
    QCOMPARE(m_form->table().count(), 31);
    QCOMPARE(Action(*m_form, "UndoAction")->text(), QStringLiteral("Undo Delete Row"));
}

// The edit box and the button are separate cases because a line edit claims undo and redo keys for
// itself before shortcuts see them, while a button does not.
void TestUndo::redoKeys_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("inEditBox");
    QTest::newRow("Ctrl+Shift+Z in the edit box") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) << true;
    QTest::newRow("Ctrl+Y in the edit box") << QKeySequence(Qt::CTRL | Qt::Key_Y) << true;
    QTest::newRow("Ctrl+Y on a button") << QKeySequence(Qt::CTRL | Qt::Key_Y) << false;
}

void TestUndo::redoKeys()
{
    QFETCH(QKeySequence, keys);
    QFETCH(bool, inEditBox);
    QVERIFY(Action(*m_form, "RedoAction")->shortcuts().contains(keys));
    act(QStringLiteral("cell 2 1"));
    act(QStringLiteral("type 8"));
    act(QStringLiteral("keys Ctrl+Z"));
    // A new tune's rows are "0=0"; the 8 typed into column 1 made this one "0=8" until Ctrl+Z.
    QCOMPARE(LinesOf(m_form->table().lines())[2], QByteArray("0=0"));
    if (inEditBox) {
        pressInEditBox(keys);
    } else {
        m_form->Button1->setFocus();
        QTRY_VERIFY(m_form->Button1->hasFocus());
        QTest::keySequence(m_form->Button1, keys);
    }
    QCOMPARE(LinesOf(m_form->table().lines())[2], QByteArray("0=8"));
    // Still one step, and it is applied: the redo moved the index forward and did not record a
    // second edit.
    QCOMPARE(m_form->history().count(), 1u);
    QCOMPARE(m_form->history().index(), 1u);
}

// Unlike "Open" in act(), which adds an "Undo Open tune.RTN" step, a tune named on the command
// line is the starting state, with nothing before it to go back to.
void TestUndo::tuneOpenedAtStartIsNoStep()
{
    CommandLine options;
    options.tuneFile = QFile::encodeName(m_dir.filePath(QStringLiteral("tune.RTN"))).toStdString();
    StartWindow(*m_form, options);
    QCOMPARE(LinesOf(m_form->table().lines()), TuneFileLines);
    QCOMPARE(m_form->history().count(), 0u);
    QVERIFY(!Action(*m_form, "UndoAction")->isEnabled());
}

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
