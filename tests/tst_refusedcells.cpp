// Finding the wrong row: the marks the grid shows while editing, and the
// current cell after Download refused a tune.

#include "app/form1.h"
#include "app/valuelisteditor.h"
#include "app/portchoice.h"
#include "tests/ptyport.h"
#include "tests/boxes.h"
#include "tests/tunelines.h"
#include "app/cellmarks.h"
#include "core/download.h"
#include "app/tunemodel.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using Lines = QList<QByteArray>;

namespace {
// Compared letter for letter with tooltips, accessible descriptions and message boxes, so a cell
// must give the same reason in each of these places.
const QString NoteMessage = QStringLiteral("only 0-255 in increments of 5 can be used for notes");
const QString DurationMessage = QStringLiteral("Duration must be between 1 and 15 or 255");
const QString NotSent = QStringLiteral("not sent: only rows 1 to 32 are downloaded");

// 32 valid rows with some replaced; row numbers as the grid shows them (1 is the first).
Lines tuneWith(const QList<QPair<int, QByteArray>> &changes, int count = FrameRows)
{
    Lines lines(count, "100=4");
    // Row 1 is lines[0], so {4, "7=4"} replaces lines[3]. A row must lie between 1 and `count`.
    for (const auto &[row, line] : changes)
        lines[row - 1] = line;
    return lines;
}
} // namespace

// Follows one verdict on a cell through the places that show it: the roles of TuneMarks, the open
// edit box and, after a refused download, the current cell and the status text. TuneMarks decides
// on colour and text; the tests compare the other places with it.
class TestRefusedCells : public QObject {
    Q_OBJECT

private slots:
    // Runs after each data row, even one that failed, so a port set by refusedCellBecomesCurrent()
    // does not stay in the environment.
    void cleanup() { qunsetenv(ComPortVariable); }
    void marksThroughTheModelsRoles_data();
    void marksThroughTheModelsRoles();
    void editBoxCarriesTheMarkWhileTyping();
    void contrastRatio_data();
    void contrastRatio();
    void marksReadOnEveryTheme_data();
    void marksReadOnEveryTheme();
    void refusedCellBecomesCurrent_data();
    void refusedCellBecomesCurrent();
};

// The expected mark of a cell. It goes through the test data as an int and is turned into a colour
// only once a model exists to ask.
enum Mark { NoMark, RefusedMark, NotSentMark };

void TestRefusedCells::marksThroughTheModelsRoles_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<int>("row"); // model row
    QTest::addColumn<int>("noteMark");
    QTest::addColumn<QString>("noteText");
    QTest::addColumn<int>("durationMark");
    QTest::addColumn<QString>("durationText");

    // Copied into ints because QTest insists that a value has exactly the type of its column.
    const int none = NoMark, refused = RefusedMark, notSent = NotSentMark;
    QTest::newRow("valid row: no marks") << tuneWith({{4, "end=255"}}) << 3 << none << QString() << none << QString();
    // 7 is in range but not a multiple of 5.
    QTest::newRow("refused note") << tuneWith({{4, "7=4"}}) << 3 << refused << NoteMessage << none << QString();
    // PAUSE passes as a note, while 0 lies below the shortest duration, 1.
    QTest::newRow("refused duration") << tuneWith({{32, "PAUSE=0"}}) << 31 << none << QString() << refused
                                      << DurationMessage;
    // The note is empty and 16 is one above the longest ordinary duration, so each cell carries
    // its own reason.
    QTest::newRow("both refused") << tuneWith({{1, "=16"}}) << 0 << refused << NoteMessage << refused
                                  << DurationMessage;
    // Model row 32 is the grid's row 33, the first one past the frame.
    QTest::newRow("row 33, valid: not sent") << tuneWith({}, 40) << 32 << notSent << NotSent << notSent << NotSent;
    // Both cells would be refused within the first 32 rows; further down, being left out of the
    // frame takes precedence over the refusal.
    QTest::newRow("row 40, refused: not sent, no refusal")
        << tuneWith({{40, "7=0"}}, 40) << 39 << notSent << NotSent << notSent << NotSent;
    // An empty tune still shows one blank row, whose two cells are refused, while the table itself
    // keeps no lines.
    QTest::newRow("blank row of an empty tune") << Lines() << 0 << refused << NoteMessage << refused
                                                << DurationMessage;
}

void TestRefusedCells::marksThroughTheModelsRoles()
{
    QFETCH(Lines, lines);
    QFETCH(int, row);
    QFETCH(int, noteMark);
    QFETCH(QString, noteText);
    QFETCH(int, durationMark);
    QFETCH(QString, durationText);

    // Each object here refers to one declared before it, so they must be destroyed in reverse:
    // tester, marks, model, editor.
    TuneEditor editor;
    TuneTable &table = editor.table();
    TuneModel model(editor);
    TuneMarks marks;
    marks.setSourceModel(&model);
    // Attached before the table is filled, so the tester also watches the signals that the change
    // sends through both models.
    QAbstractItemModelTester tester(&marks, QAbstractItemModelTester::FailureReportingMode::QtTest);
    table.assign(Std(lines));
    // No mark means an invalid QVariant, which leaves the view to its normal text colour; a brush
    // in that colour would fail the comparison.
    const auto colour = [&marks](int mark) {
        return mark == RefusedMark ? QVariant(QBrush(marks.refusedColour()))
               : mark == NotSentMark ? QVariant(QBrush(marks.notSentColour()))
                                 : QVariant();
    };
    const struct {
        int column;
        int mark;
        QString text;
    } cells[] = {{TuneTable::Note, noteMark, noteText}, {TuneTable::Duration, durationMark, durationText}};
    for (const auto &cell : cells) {
        const QModelIndex index = marks.index(row, cell.column);
        QCOMPARE(index.data(Qt::ForegroundRole), colour(cell.mark));
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), cell.text);
        QCOMPARE(index.data(Qt::AccessibleDescriptionRole).toString(), cell.text);
    }
    // Marks change nothing.
    QCOMPARE(LinesOf(table.lines()), lines);
}

void TestRefusedCells::editBoxCarriesTheMarkWhileTyping()
{
    BoxRecorder boxes;
    TForm1 form(boxes.answerer());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.table().assign(Std(tuneWith({})));
    auto *edit = qobject_cast<QLineEdit *>(form.ValueListEditor1->currentEditor());
    QVERIFY(edit);
    const QColor refused = qobject_cast<TuneMarks *>(form.ValueListEditor1->model())->refusedColour();
    const QColor normal = edit->palette().color(QPalette::Text);
    // If the two colours were equal, the comparisons below could not tell a marked box from a
    // plain one.
    QVERIFY(normal != refused);

    // With all text selected, the 7 replaces the 100 and gives "7=4", which is refused. The 0 then
    // makes it "70=4", a multiple of 5, and the mark must go while the box stays open.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_7);
    QCOMPARE(edit->palette().color(QPalette::Text), refused);
    QCOMPARE(edit->toolTip(), NoteMessage);
    QCOMPARE(edit->accessibleDescription(), NoteMessage);
    QTest::keyClick(edit, Qt::Key_0);
    QCOMPARE(edit->palette().color(QPalette::Text), normal);
    QCOMPARE(edit->toolTip(), QString());
    QCOMPARE(edit->accessibleDescription(), QString());
    // The typed text is in the table without the cell having been left.
    QCOMPARE(Bytes(form.table().line(0)), QByteArray("70=4"));
    // Typing only marks a cell; no message box may interrupt it.
    QVERIFY(boxes.boxes.isEmpty());
}

void TestRefusedCells::contrastRatio_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    // The ratio runs from 1 for equal colours to 21 for black and white, and the order of the two
    // colours must not matter.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("the same") << QColor(0x33, 0x66, 0x99) << QColor(0x33, 0x66, 0x99) << 1.0;
    QTest::newRow("#777777 on white: just under 4.5") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
}

void TestRefusedCells::contrastRatio()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // The tolerance of 0.01 is tight enough to keep 4.48 apart from the 4.5 demanded of the marks.
    QVERIFY2(qAbs(ContrastRatio(a, b) - ratio) < 0.01, qPrintable(QString::number(ContrastRatio(a, b))));
}

namespace {
// Builds a theme from three colours: the QPalette constructor derives the remaining roles from
// button and base, and the loop then fixes those that the marks are measured against.
QPalette themed(const QColor &base, const QColor &text, const QColor &button)
{
    QPalette palette(button, base);
    // Both groups are set, because the test window may or may not be the active one when its
    // colours are read.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, text);
        QColor faded = text;
        // Half transparent, so the shade actually seen depends on the background it is drawn over.
        faded.setAlphaF(0.5);
        palette.setColor(group, QPalette::PlaceholderText, faded);
    }
    return palette;
}
} // namespace

void TestRefusedCells::marksReadOnEveryTheme_data()
{
    QTest::addColumn<QPalette>("palette");
    // Read while the data is collected, so this is the palette before a row has switched to
    // another.
    QTest::newRow("the default") << QApplication::palette();
    QTest::newRow("dark") << themed(QColor(0x2a, 0x2a, 0x2a), QColor(0xee, 0xee, 0xee), QColor(0x35, 0x35, 0x35));
    QTest::newRow("black, high contrast") << themed(Qt::black, Qt::white, Qt::black);
    QTest::newRow("mid grey") << themed(QColor(0x80, 0x80, 0x80), Qt::black, QColor(0x90, 0x90, 0x90));
    QTest::newRow("dark red") << themed(QColor(0x50, 0x00, 0x00), Qt::white, QColor(0x60, 0x10, 0x10));
}

// The marks of a running window follow a theme switched to, and read on it:
// the refused red as text does, the grey of rows not sent as faded text.
void TestRefusedCells::marksReadOnEveryTheme()
{
    QFETCH(QPalette, palette);
    const QPalette before = QApplication::palette();
    // The palette belongs to the whole application and a failed check returns early, so it is put
    // back by a guard. Declared before the form, the guard runs after the form is gone.
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    BoxRecorder boxes;
    TForm1 form(boxes.answerer());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // One tune with both marks: row 1 is refused, and rows 33 to 40 are not sent.
    form.table().assign(Std(tuneWith({{1, "7=4"}}, 40)));
    // Opens the edit box over the refused cell before the theme changes, so the box has to follow
    // the switch as well.
    form.ValueListEditor1->goToCell(0, TuneTable::Note);
    QAbstractItemModelTester tester(form.ValueListEditor1->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);

    QApplication::setPalette(palette);
    // Lets the palette change reach the window and its widgets before their colours are read.
    QCoreApplication::processEvents();

    auto *grid = form.ValueListEditor1;
    const QColor base = grid->palette().color(QPalette::Base);
    // Makes sure the grid took the new theme; otherwise the contrasts would be measured on the old
    // background.
    QCOMPARE(base, palette.color(QPalette::Base));
    const auto colourOf = [grid](int row) {
        return grid->model()->index(row, TuneTable::Note).data(Qt::ForegroundRole).value<QBrush>().color();
    };
    const QColor refused = colourOf(0);
    const QColor notSent = colourOf(35);
    // 4.5 is the WCAG minimum for normal text and 3.0 the one for large text; the fainter grey
    // only has to meet the lower.
    QVERIFY2(ContrastRatio(refused, base) >= 4.5, qPrintable(refused.name()));
    QVERIFY2(ContrastRatio(notSent, base) >= 3.0, qPrintable(notSent.name()));
    // Hue is a circle of 360 degrees with red at 0, so reds lie at both ends of the range.
    QVERIFY2(refused.hslHue() <= 10 || refused.hslHue() >= 350, qPrintable(refused.name())); // still a red
    QVERIFY(refused != grid->palette().color(QPalette::Text));
    // The row number of an unsent row is marked too, but stands on the header's button colour, so
    // its contrast is measured against that and not the grid's base.
    const QColor number = grid->model()->headerData(35, Qt::Vertical, Qt::ForegroundRole).value<QBrush>().color();
    QVERIFY2(ContrastRatio(number, grid->verticalHeader()->palette().color(QPalette::Button)) >= 3.0,
             qPrintable(number.name()));
    // The edit box over the refused cell carries the new red.
    auto *edit = qobject_cast<QLineEdit *>(grid->currentEditor());
    QVERIFY(edit);
    QCOMPARE(edit->palette().color(QPalette::Text), refused);
    QVERIFY(ContrastRatio(edit->palette().color(QPalette::Text), edit->palette().color(QPalette::Base)) >= 4.5);
}

void TestRefusedCells::refusedCellBecomesCurrent_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("row"); // as the grid shows it
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("status");

    QTest::newRow("note") << tuneWith({{7, "7=4"}}) << QStringList{NoteMessage} << 7 << int(TuneTable::Note)
                          << "Not sent: row 7, note refused.";
    QTest::newRow("duration") << tuneWith({{32, "100=16"}}) << QStringList{DurationMessage} << 32
                              << int(TuneTable::Duration) << "Not sent: row 32, duration refused.";
    // Both reasons are shown, note first, but only one cell can be current, and that is the note.
    QTest::newRow("both: the note") << tuneWith({{5, "7=20"}}) << QStringList{NoteMessage, DurationMessage} << 5
                                    << int(TuneTable::Note) << "Not sent: row 5, note refused.";
    // Rows 9 and 20 are wrong as well, yet the single box and the status speak of row 3 only.
    QTest::newRow("several rows: the first")
        << tuneWith({{3, "100=0"}, {9, "7=4"}, {20, "x=y"}}) << QStringList{DurationMessage} << 3
        << int(TuneTable::Duration) << "Not sent: row 3, duration refused.";
}

void TestRefusedCells::refusedCellBecomesCurrent()
{
    QFETCH(Lines, lines);
    QFETCH(QStringList, boxes);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, status);

    PtyPort pty;
    QVERIFY(pty.isOpen());
    // Sends the form's download to this pty, where a byte sent in spite of the refusal would show
    // up.
    qputenv(ComPortVariable, pty.path());
    BoxRecorder recorder;
    TForm1 form(recorder.answerer());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The focus check at the end needs an active window.
    form.activateWindow();
    // Long enough to scroll, and the current cell far from the refused one.
    lines += Lines(60, "100=4");
    // The tune now has 92 rows, and the wrong ones keep their numbers because the filler goes at
    // the end.
    form.table().assign(Std(lines));
    form.ValueListEditor1->goToCell(70, TuneTable::Duration);
    // The refusal must replace this text, or the window would go on claiming success.
    form.status(QStringLiteral("Data Sent.")); // left by an earlier download

    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QCOMPARE(recorder.boxTexts(), boxes);
    QCOMPARE(form.statusText(), status);
    QCOMPARE(BuildError, quint8(1));
    QCOMPARE(pty.quiet(), QByteArray());
    // A refusal corrects nothing: the wrong line is still there for the user to edit.
    QCOMPARE(LinesOf(form.table().lines()), lines);
    // The data gives the row as the grid numbers it, one more than the model's row.
    const QModelIndex refused = form.ValueListEditor1->model()->index(row - 1, column);
    QCOMPARE(form.ValueListEditor1->currentIndex(), refused);
    QWidget *edit = form.ValueListEditor1->currentEditor();
    QVERIFY(edit);
    // The open editor must sit on the refused cell, not still on the one that was current before
    // the click.
    QCOMPARE(form.ValueListEditor1->indexWidget(refused), edit);
    // Window activation and focus arrive as events, so this is retried until they have been
    // handled.
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    // Being current is not enough: from row 71 the grid must also have scrolled back until the
    // whole refused cell is in view.
    QVERIFY(form.ValueListEditor1->viewport()->rect().contains(form.ValueListEditor1->visualRect(refused)));
}

QTEST_MAIN(TestRefusedCells)
#include "tst_refusedcells.moc"
