/*
 * Drives the application's main window with synthetic mouse clicks and key presses and checks what
 * the user would meet: the tune's lines, the edit box, focus, geometry, the status line, message
 * boxes and accessible texts. Every test starts from a newly built and exposed form, so none
 * depends on what another left behind. Input goes in through the grid's current edit box, and the
 * result is read back from the table, whose lines have the form note=duration. Message boxes go to
 * a recorder that supplies answers set beforehand, except in the last test, which presses the
 * buttons of real ones. Checks that depend on the event loop use the QTRY macros, which keep it
 * running until the condition holds or time runs out.
 */
#include "app/cellmarks.h"
#include "app/form1.h"
#include "app/services.h"
#include "app/statuslabel.h"
#include "app/valuelisteditor.h"
#include "tests/boxes.h"
#include "tests/tunelines.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using Lines = QList<QByteArray>;

namespace {
// Counts the paints a widget gets while it lives.
class PaintCounter : public QObject {
public:
    // The filter needs no removal: Qt drops it when this object is destroyed. The widget is not
    // owned.
    PaintCounter(QWidget *widget, int *paints) : m_paints(paints) { widget->installEventFilter(this); }

protected:
    // Sees each event before the widget does, so a paint is counted when it is delivered and not
    // when it is merely requested by update().
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++*m_paints;
        // False passes the event on; true would swallow it and the widget would not be painted.
        return false;
    }

private:
    // The caller's counter, not owned; it must outlive this object.
    int *m_paints;
};
} // namespace

// Qt Test runs init() before and cleanup() after each test slot, and again for each row of a slot
// that has a matching _data slot. A failed check in init() keeps the test itself from running.
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layoutAsDesigned();
    void wideningMovesOnlySaveAndClose();
    void buttonLabelsFit_data();
    void buttonLabelsFit();
    void rowNumbersInTheHeader();
    void tabVisitsGridThenButtons();
    void typingWritesThroughAtOnce();
    void equalsInNoteIsRefused();
    void ctrlDeleteRemovesTheCurrentRow();
    void escapeUndoesThenRemovesAnEmptyLine();
    void leavingAnEmptiedRowRemovesIt_data();
    void leavingAnEmptiedRowRemovesIt();
    void arrowsAndEnterMoveAsInASpreadsheet();
    void typingReplacesTheCellArrivedIn_data();
    void typingReplacesTheCellArrivedIn();
    void typingIntoTheBlankRowAddsALine();
    void ctrlUpAndDownAndNoRowsAdded();
    void changesFromOutsideRefillTheEditBox();
    void longCellIsShownShortenedAndReadOnly();
    void newAnsweredYes_data();
    void newAnsweredYes();
    void newAnsweredNo();
    void errorFromACommandIsShownAndTheNextCommandWorks();
    void closeEndsWithoutAQuestionWhenUnchanged();
    void statusLineKeepsItsTextUntilReplaced();
    void longStatusIsShownWhole_data();
    void longStatusIsShownWhole();
    void noDownloadResultAfterOpenOrNew_data();
    void noDownloadResultAfterOpenOrNew();
    void statusStagesPaintAtABoundedRate();
    void accessibleTexts();
    void realBoxesAnswerAndGiveFocusBack_data();
    void realBoxesAnswerAndGiveFocusBack();

private:
    // Asks the grid anew at each call, so the result stays right after a move to another cell.
    // Null when no edit box is open or it is not a QLineEdit. Do not keep the pointer across a
    // move or a command.
    QLineEdit *editor() const { return qobject_cast<QLineEdit *>(m_form->ValueListEditor1->currentEditor()); }
    TuneTable &table() const { return m_form->table(); }
    void select(int row, int column);
    void typeOver(const QString &text);
    // Counts from 0, while the row header shows numbers from 1; -1 if the grid has no current
    // cell.
    int currentRow() const { return m_form->ValueListEditor1->currentIndex().row(); }

    // Built with the answerer of m_boxes. Members are destroyed in reverse order of declaration,
    // which would end m_boxes before the form, so cleanup() resets them explicitly in the order
    // needed.
    std::unique_ptr<TForm1> m_form;
    // Keeps the text, caption and flags of each box in boxes. A test sets answers before the
    // command that will ask.
    std::unique_ptr<BoxRecorder> m_boxes;
    // Watches the table's own model and checks on every change that it keeps the item model
    // contract.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<QAbstractItemModelTester> m_shownTester; // the model the grid shows
};

// The order follows the dependencies: the recorder first because the form takes its answerer, then
// the form, then the testers that watch its models.
void TestWindow::init()
{
    m_boxes = std::make_unique<BoxRecorder>();
    m_form = std::make_unique<TForm1>(m_boxes->answerer());
    // In QtTest mode a breach of the model contract is reported as a failure of the test that is
    // running, even where that test does not look at the model itself.
    m_tester = std::make_unique<QAbstractItemModelTester>(&m_form->tuneModel(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_shownTester = std::make_unique<QAbstractItemModelTester>(m_form->ValueListEditor1->model(),
                                                               QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_form->show();
    // Clicks, focus and geometry mean little before the window system has shown the window, so no
    // test starts until then.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestWindow::cleanup()
{
    // The reverse of init(): the testers go before the form whose models they watch, and the form
    // before the recorder whose answerer it holds.
    m_shownTester.reset();
    m_tester.reset();
    m_form.reset();
    m_boxes.reset();
}

// Makes a cell current and requires an open edit box on it, which the callers then use unchecked.
// A failed check returns from this helper only, and the calling test goes on with its next line,
// so the first failure reported is the one to look at.
void TestWindow::select(int row, int column)
{
    // A click on the cell, as the user selects it.
    auto *grid = m_form->ValueListEditor1;
    const QModelIndex index = grid->model()->index(row, column);
    // A row outside the visible part has its rectangle outside the viewport, where a click would
    // miss it; row 31 or a long tune needs the scroll first.
    grid->scrollTo(index);
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // grid around it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    QCOMPARE(grid->currentIndex(), index);
    QVERIFY(editor());
}

// Replaces the text of the open edit box by key presses, one per character, so the table sees
// every intermediate text: "100" passes through "1" and "10".
void TestWindow::typeOver(const QString &text)
{
    editor()->selectAll();
    // keyClicks() with an empty text would send nothing and leave the old text there; Backspace
    // removes the selection.
    if (text.isEmpty())
        QTest::keyClick(editor(), Qt::Key_Backspace);
    else
        QTest::keyClicks(editor(), text);
}

// Pins the designed places in pixels. The heights add up: grid 314 and panel 41 make the 355 of
// the central widget, and the status line's 19 brings the client area to 374, all of it below the
// menu bar.
void TestWindow::layoutAsDesigned()
{
    QCOMPARE(m_form->windowHandle()->title(), QStringLiteral("Tunvale"));
    // The menu bar sits above the client area, which keeps its own places.
    const int menu = m_form->menuBarHeight();
    QVERIFY(menu > 0);
    QCOMPARE(m_form->size(), QSize(337, 374 + menu));
    QCOMPARE(m_form->centralWidget()->geometry(), QRect(0, menu, 337, 355));
    QCOMPARE(m_form->ValueListEditor1->geometry(), QRect(0, 0, 337, 314));
    QCOMPARE(m_form->Panel1->geometry(), QRect(0, 314, 337, 41));
    QCOMPARE(m_form->StatusBar1->geometry(), QRect(0, menu + 355, 337, 19));
    // Button places are relative to Panel1, not to the window. Button5 stands third from the left,
    // between Button2 and Button3.
    QCOMPARE(m_form->Button1->geometry(), QRect(8, 8, 65, 25));
    QCOMPARE(m_form->Button2->geometry(), QRect(80, 8, 57, 25));
    QCOMPARE(m_form->Button3->geometry(), QRect(211, 8, 57, 25));
    QCOMPARE(m_form->Button4->geometry(), QRect(275, 8, 57, 25));
    QCOMPARE(m_form->Button5->geometry(), QRect(144, 8, 57, 25));
    // With autoDefault on, a button could be pressed by Enter while the user means the grid.
    for (QPushButton *b : {m_form->Button1, m_form->Button2, m_form->Button3, m_form->Button4, m_form->Button5})
        QVERIFY(!b->isDefault() && !b->autoDefault());
    QCOMPARE(m_form->statusText(), QStringLiteral("PIC Tunvale v1.0 by Hallorin"));
    QCOMPARE(m_form->ValueListEditor1->horizontalHeader()->sectionSize(TuneTable::Note), 166);
    // A new window holds 32 lines of "0=0", not an empty tune; several tests below start from this
    // state without an assign().
    QCOMPARE(LinesOf(table().lines()), Lines(32, "0=0"));
    // The grid opens on the first note with its edit box ready, so the tests may call editor()
    // right after init().
    QCOMPARE(m_form->ValueListEditor1->currentIndex(), m_form->ValueListEditor1->model()->index(0, TuneTable::Note));
    QVERIFY(editor());
    QCOMPARE(editor()->text(), QStringLiteral("0"));
    QVERIFY(!m_form->windowIcon().isNull());
}

// The window grows by 200 in width and 100 in height. Button3 goes from 211 to 411 and Button4
// from 275 to 475, while the other three stay; the grid takes all the height, 314 + 100 = 414.
void TestWindow::wideningMovesOnlySaveAndClose()
{
    m_form->resize(537, 474 + m_form->menuBarHeight());
    // The new size reaches the panel through the event loop; once it has arrived, the plain
    // comparisons below can be made at once.
    QTRY_COMPARE(m_form->Panel1->width(), 537);
    QCOMPARE(m_form->Button1->pos(), QPoint(8, 8));
    QCOMPARE(m_form->Button2->pos(), QPoint(80, 8));
    QCOMPARE(m_form->Button5->pos(), QPoint(144, 8));
    QCOMPARE(m_form->Button3->pos(), QPoint(411, 8));
    QCOMPARE(m_form->Button4->pos(), QPoint(475, 8));
    QCOMPARE(m_form->Panel1->height(), 41);
    QCOMPARE(m_form->StatusBar1->height(), 19);
    QCOMPARE(m_form->ValueListEditor1->size(), QSize(537, 414));
    // The Duration column takes the new width; Note keeps its own.
    auto *header = m_form->ValueListEditor1->horizontalHeader();
    QCOMPARE(header->sectionSize(TuneTable::Note), 166);
    // The two columns together fill the viewport exactly, so there is neither a gap at the right
    // nor a horizontal scroll.
    QCOMPARE(header->sectionSize(TuneTable::Note) + header->sectionSize(TuneTable::Duration),
             m_form->ValueListEditor1->viewport()->width());
}

// Crosses every style available on this machine with three font sizes, so the number of rows
// differs from platform to platform. Row names read like "Fusion at 16 pt" or "Fusion, default
// font".
void TestWindow::buttonLabelsFit_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("points"); // 0: the default font
    for (const QString &style : QStyleFactory::keys()) {
        for (const int points : {0, 11, 16}) {
            const QByteArray name = style.toUtf8() + (points ? " at " + QByteArray::number(points) + " pt" : ", default font");
            QTest::newRow(name.constData()) << style << points;
        }
    }
}

// Each label shows whole within the part of its button the style draws
// labels in; a button grows for it, never shrinks below its designed size,
// and keeps it where the default font fits.
void TestWindow::buttonLabelsFit()
{
    QFETCH(QString, style);
    QFETCH(int, points);
    // Kept by name and not by pointer, because setStyle() takes over the application's style and
    // may delete the one it replaces.
    const QString styleBefore = QApplication::style()->name();
    const QFont fontBefore = QApplication::font();
    // Style and font belong to the whole application. The guard puts them back even when a failed
    // check returns early; otherwise the tests after this one would measure the wrong fonts and
    // sizes.
    const auto restore = qScopeGuard([&] {
        QApplication::setStyle(QStyleFactory::create(styleBefore));
        QApplication::setFont(fontBefore);
    });
    QApplication::setStyle(QStyleFactory::create(style));
    QFont font = fontBefore;
    if (points)
        font.setPointSize(points);
    QApplication::setFont(font);
    // Lets the style and font changes reach the buttons and the layout before anything is
    // measured.
    QCoreApplication::processEvents();

    // In order from left to right, each with its designed width. This is neither the order of the
    // names nor the Tab order.
    const QList<QPair<QPushButton *, int>> buttons = {{m_form->Button1, 65}, {m_form->Button2, 57},
                                                      {m_form->Button5, 57}, {m_form->Button3, 57},
                                                      {m_form->Button4, 57}};
    for (const auto &[button, designed] : buttons) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.rect = button->rect();
        // The style's own answer to how much width is left for the label once frame and margins
        // are taken off; button->width() would be too generous.
        const int room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        const int label = button->fontMetrics().horizontalAdvance(button->text());
        QVERIFY2(label <= room, qPrintable(QStringLiteral("%1: %2 px in %3").arg(button->text()).arg(label).arg(room)));
        QVERIFY(button->width() >= designed);
        QCOMPARE(button->height(), 25);
        // With the default font the width must be exactly the designed one; with a larger font it
        // may grow.
        if (!points)
            QCOMPARE(button->width(), designed);
    }
    // Side by side in their order, none over another.
    QTRY_VERIFY(m_form->Button1->geometry().right() < m_form->Button2->x());
    QVERIFY(m_form->Button2->geometry().right() < m_form->Button5->x());
    QVERIFY(m_form->Button5->geometry().right() < m_form->Button3->x());
    QVERIFY(m_form->Button3->geometry().right() < m_form->Button4->x());
    if (!points)
        QCOMPARE(m_form->Button4->geometry(), QRect(275, 8, 57, 25));
}

// Checks the row numbers in three places: the model's header data, what a screen reader is told,
// and the width the header takes from the grid.
void TestWindow::rowNumbersInTheHeader()
{
    // Qt may leave accessibility off when no assistive tool is running; switching it on makes the
    // grid answer as it would for a screen reader.
    QAccessible::setActive(true);
    auto *grid = m_form->ValueListEditor1;
    QHeaderView *header = grid->verticalHeader();
    QAbstractItemModel *shown = grid->model();
    table().assign(Std(Lines(40, "100=4")));
    QVERIFY(header->isVisible());
    auto *accessible = QAccessible::queryAccessibleInterface(grid);
    QVERIFY(accessible && accessible->tableInterface());
    // The ends of the tune and both sides of the limit of 32 sent rows: row 31 shows "32" in the
    // normal colour, row 32 shows "33" in grey.
    for (const int row : {0, 31, 32, 39}) {
        const QString number = QString::number(row + 1);
        QCOMPARE(shown->headerData(row, Qt::Vertical).toString(), number);
        // Not sent: the number is grey like its row's cells.
        QCOMPARE(shown->headerData(row, Qt::Vertical, Qt::ForegroundRole),
                 row < 32 ? QVariant() : QVariant(QBrush(qobject_cast<TuneMarks *>(shown)->notSentHeaderColour())));
        // A screen reader reads the number as the cell's row header.
        QAccessibleInterface *cell = accessible->tableInterface()->cellAt(row, TuneTable::Duration);
        QVERIFY(cell && cell->tableCellInterface());
        const QList<QAccessibleInterface *> headers = cell->tableCellInterface()->rowHeaderCells();
        // One header per cell: a second would make a screen reader say the number twice.
        QCOMPARE(headers.size(), 1);
        QCOMPARE(headers.first()->text(QAccessible::Name), number);
        // Made for the question: handed to the cache, which deletes it.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(headers.first()));
    }

    // As wide as the numbers need, and no wider than a few digits; the
    // client width and the Note column stay as designed.
    const QFontMetrics metrics(header->font());
    QTRY_VERIFY(header->width() >= metrics.horizontalAdvance(QStringLiteral("40")));
    // An upper bound as well: the width of five digits is already too much for the two that 40
    // rows need.
    QVERIFY2(header->width() < metrics.horizontalAdvance(QStringLiteral("00000")), qPrintable(QString::number(header->width())));
    // Now six digits. The header must grow with the number of rows, and the Duration column gives
    // up the width, since the window and the Note column keep theirs.
    table().assign(Std(Lines(100000, "100=4")));
    QTRY_VERIFY(header->width() >= metrics.horizontalAdvance(QStringLiteral("100000")));
    QCOMPARE(m_form->size().width(), 337);
    QCOMPARE(grid->horizontalHeader()->sectionSize(TuneTable::Note), 166);
    QCOMPARE(grid->horizontalHeader()->sectionSize(TuneTable::Note)
                 + grid->horizontalHeader()->sectionSize(TuneTable::Duration),
             grid->viewport()->width());

    table().clear(); // the blank row of an empty tune
    // An empty tune has no lines, yet the grid shows one row, and that row is numbered too.
    QCOMPARE(shown->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
}

// Tab follows the buttons from 1 to 5, although Button5 stands third on the panel. After the last
// one it wraps round to the grid.
void TestWindow::tabVisitsGridThenButtons()
{
    // Focus can be asked for and tested only in the active window.
    m_form->activateWindow();
    editor()->setFocus();
    QTRY_VERIFY(editor()->hasFocus());
    const QList<QWidget *> order = {m_form->Button1, m_form->Button2, m_form->Button3, m_form->Button4, m_form->Button5};
    for (QWidget *expected : order) {
        // Keys go to whichever widget has the focus, as a real keyboard's would, so a wrong step
        // shows at once.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The focus may rest on the grid or on the edit box inside it; either counts as the grid.
    QVERIFY(m_form->ValueListEditor1->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), m_form->Button5);
    // Enter and Esc press no button.
    QTest::keyClick(m_form->ValueListEditor1, Qt::Key_Return);
    QTest::keyClick(m_form.get(), Qt::Key_Escape);
    QVERIFY(m_form->isVisible());
    QVERIFY(m_boxes->boxes.isEmpty());
}

// The table follows each key press, without waiting for Enter or for the cell to be left.
void TestWindow::typingWritesThroughAtOnce()
{
    editor()->selectAll();
    // Typed over the selected "0", so "0=0" becomes "1=0"; the two zeros after it are appended and
    // give "100=0".
    QTest::keyClick(editor(), Qt::Key_1);
    QCOMPARE(Bytes(table().line(0)), QByteArray("1=0"));
    QTest::keyClicks(editor(), "00");
    QCOMPARE(Bytes(table().line(0)), QByteArray("100=0"));
    select(0, TuneTable::Duration);
    typeOver(QStringLiteral("4"));
    QCOMPARE(Bytes(table().line(0)), QByteArray("100=4"));
    select(5, TuneTable::Note);
    editor()->selectAll();
    // Built by hand because the euro sign is not a plain ASCII key that keyClick() could send.
    QKeyEvent euro(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\u20ac"));
    QApplication::sendEvent(editor(), &euro);
    // One character is one byte in the table: the euro sign becomes 0x80, as in Windows-1252, not
    // its three UTF-8 bytes.
    QCOMPARE(Bytes(table().line(5)), QByteArray("\x80=0"));
    QVERIFY(m_boxes->boxes.isEmpty());
}

// The first "=" of a line parts note from duration, so a note that held one would be split
// elsewhere when read again. The "5" is written before the "=" is refused, which leaves "5=0" in
// the table and "5=" in the edit box.
void TestWindow::equalsInNoteIsRefused()
{
    typeOver(QStringLiteral("5="));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].text, QStringLiteral("Key may not contain equals sign (\"=\")"));
    QCOMPARE(m_boxes->boxes[0].caption, ApplicationTitle());
    QCOMPARE(m_boxes->boxes[0].flags, Box::Ok | Box::IconError);
    QCOMPARE(Bytes(table().line(0)), QByteArray("5=0"));
    QCOMPARE(editor()->text(), QStringLiteral("5="));
    // The edit box now holds "5=1", still with the equals sign, so the change is refused again and
    // the line stays as it was.
    QTest::keyClick(editor(), Qt::Key_1); // every further change repeats it
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(Bytes(table().line(0)), QByteArray("5=0"));

    // Leaving the cell drops the refused text without a third box; the line keeps the last text
    // accepted.
    select(1, TuneTable::Duration);
    // A duration may hold the sign: "0=2=" is still read as note "0" and duration "2=".
    typeOver(QStringLiteral("2="));
    QCOMPARE(Bytes(table().line(1)), QByteArray("0=2="));
    QCOMPARE(Bytes(table().line(0)), QByteArray("5=0"));
    QCOMPARE(m_boxes->boxes.size(), 2);
}

// Deletes from the end, from the start and down to nothing. After each step the current row must
// be one that still exists.
void TestWindow::ctrlDeleteRemovesTheCurrentRow()
{
    table().assign(Std({"a=1", "b=2", "c=3"}));
    select(2, TuneTable::Duration);
    QTest::keyClick(editor(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(LinesOf(table().lines()), (Lines{"a=1", "b=2"}));
    // The last row was deleted, so the row above it becomes current.
    QCOMPARE(currentRow(), 1);
    select(0, TuneTable::Note);
    QTest::keyClick(editor(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(LinesOf(table().lines()), Lines{"b=2"});
    // The line below moved up into row 0; the current row number is the same, but the edit box
    // must show the new line's note.
    QCOMPARE(currentRow(), 0);
    QCOMPARE(editor()->text(), QStringLiteral("b"));
    // The caret goes to the end without a selection, so a plain Delete has no character to remove
    // and the line stays unchanged.
    editor()->end(false);
    QTest::keyClick(editor(), Qt::Key_Delete); // Delete alone edits the text only
    QCOMPARE(LinesOf(table().lines()), Lines{"b=2"});
    QTest::keyClick(editor(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(LinesOf(table().lines()), Lines{});
    // With no lines left the model still offers the blank row, so the grid has a place to type in.
    QCOMPARE(m_form->tuneModel().rowCount(), 1);
    QVERIFY(m_boxes->boxes.isEmpty());
    // On the blank row there is nothing to delete.
    QTest::keyClick(editor(), Qt::Key_Delete, Qt::ControlModifier);
    // The blank row is not a line of the table, so the deletion fails with an error box and
    // changes nothing.
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].text, QStringLiteral("List index out of bounds (0)"));
    QCOMPARE(LinesOf(table().lines()), Lines{});
}

// Escape has two uses, tried in turn: it takes back what was typed in the cell, and only when
// there is nothing to take back does it remove the line, and then only if note and duration are
// both empty.
void TestWindow::escapeUndoesThenRemovesAnEmptyLine()
{
    table().assign(Std({"5=1", "=", "7=2"}));
    select(0, TuneTable::Duration);
    typeOver(QStringLiteral("9"));
    QCOMPARE(Bytes(table().line(0)), QByteArray("5=9"));
    QTest::keyClick(editor(), Qt::Key_Escape);
    QCOMPARE(editor()->text(), QStringLiteral("1"));
    // The undo reaches the table as well, which had already taken the "9".
    QCOMPARE(Bytes(table().line(0)), QByteArray("5=1"));
    QTest::keyClick(editor(), Qt::Key_Escape); // nothing to undo, the line is not empty
    QCOMPARE(LinesOf(table().lines()), (Lines{"5=1", "=", "7=2"}));

    select(1, TuneTable::Note);
    // The line "=" has both parts empty and nothing was typed, so a single Escape removes it.
    QTest::keyClick(editor(), Qt::Key_Escape);
    QCOMPARE(LinesOf(table().lines()), (Lines{"5=1", "7=2"}));

    table().clear();
    // On the blank row of an empty tune Escape does nothing, unlike Ctrl+Delete, which shows an
    // error.
    QTest::keyClick(editor(), Qt::Key_Escape);
    QCOMPARE(LinesOf(table().lines()), Lines{});
    QVERIFY(m_boxes->boxes.isEmpty());
}

// Row 1 of a, b, c, d is emptied and then left. Removing it moves the lines below up by one: a
// click on row 3 lands on "d=4", now row 2, and Down lands on "c=3", now row 1. Key moves stay in
// the Duration column, emptied last, hence "3" and "4"; clicks go to the Note column.
void TestWindow::leavingAnEmptiedRowRemovesIt_data()
{
    QTest::addColumn<bool>("emptyBoth");
    QTest::addColumn<QString>("move"); // a key, or "click N" on row N's note
    QTest::addColumn<Lines>("after");
    QTest::addColumn<int>("rowAfter");
    QTest::addColumn<QString>("textAfter");
    const Lines removed{"a=1", "c=3", "d=4"};
    QTest::newRow("click below: same line, one row higher") << true << "click 3" << removed << 2 << QStringLiteral("d");
    QTest::newRow("click above: the chosen row") << true << "click 0" << removed << 0 << QStringLiteral("a");
    // Only the note is emptied: "=2" still holds a duration, so the line stays and the click ends
    // on row 3 as usual.
    QTest::newRow("one cell emptied: nothing removed") << false << "click 3" << Lines{"a=1", "=2", "c=3", "d=4"} << 3
                                                      << QStringLiteral("d");
    QTest::newRow("Down: the next line") << true << "Down" << removed << 1 << QStringLiteral("3");
    QTest::newRow("Enter: the next line") << true << "Return" << removed << 1 << QStringLiteral("3");
    QTest::newRow("Up") << true << "Up" << removed << 0 << QStringLiteral("1");
    QTest::newRow("Ctrl+Down: the last row") << true << "Ctrl+Down" << removed << 2 << QStringLiteral("4");
    // Left only goes from the duration to the note of the same row, so the emptied line is not
    // left and remains as "=".
    QTest::newRow("Left stays in the row: kept") << true << "Left" << Lines{"a=1", "=", "c=3", "d=4"} << 1 << QString();
}

void TestWindow::leavingAnEmptiedRowRemovesIt()
{
    QFETCH(bool, emptyBoth);
    QFETCH(QString, move);
    QFETCH(Lines, after);
    QFETCH(int, rowAfter);
    QFETCH(QString, textAfter);
    table().assign(Std({"a=1", "b=2", "c=3", "d=4"}));
    select(1, TuneTable::Note);
    typeOver(QString());
    if (emptyBoth) {
        // Moving from the emptied note to the duration stays within the row, so the line still
        // exists when its second cell is emptied.
        select(1, TuneTable::Duration);
        typeOver(QString());
    }
    if (move.startsWith(QLatin1String("click "))) {
        // Here the number is the row as shown before the removal; "click 3" yields 3 from the part
        // after the blank.
        const QModelIndex chosen = m_form->ValueListEditor1->model()->index(move.mid(6).toInt(), TuneTable::Note);
        // select() will not do: it insists that the current cell is the one clicked, while the
        // removal may move it from row 3 to row 2.
        QTest::mouseClick(m_form->ValueListEditor1->viewport(), Qt::LeftButton, {},
                          m_form->ValueListEditor1->visualRect(chosen).center());
    } else {
        QTest::keySequence(editor(), QKeySequence::fromString(move));
    }
    QCOMPARE(LinesOf(table().lines()), after);
    QCOMPARE(currentRow(), rowAfter);
    QVERIFY(editor());
    QCOMPARE(editor()->text(), textAfter);
}

// Left and Right move the caret first and change the cell only from the end of the text; Return
// and Enter go down within the column. Arriving in a cell selects its text, which is what
// selectedText() checks.
void TestWindow::arrowsAndEnterMoveAsInASpreadsheet()
{
    table().assign(Std({"10=1", "20=12", "30=3"}));
    auto *grid = m_form->ValueListEditor1;
    const auto at = [grid](int row, int column) { return grid->model()->index(row, column); };
    grid->goToCell(0, TuneTable::Note);
    // The caret stands between the "1" and the "0", so the first Right has one character to pass
    // before the cell can be left.
    editor()->setCursorPosition(1);
    QTest::keyClick(editor(), Qt::Key_Right); // to the end of "10"
    QCOMPARE(grid->currentIndex(), at(0, TuneTable::Note));
    QCOMPARE(editor()->cursorPosition(), 2);
    QTest::keyClick(editor(), Qt::Key_Right); // at its end: on to the duration
    QCOMPARE(grid->currentIndex(), at(0, TuneTable::Duration));
    QCOMPARE(editor()->selectedText(), QStringLiteral("1"));
    QTest::keyClick(editor(), Qt::Key_Right); // nothing further right
    QCOMPARE(grid->currentIndex(), at(0, TuneTable::Duration));

    QTest::keyClick(editor(), Qt::Key_Return); // down, the text selected
    QCOMPARE(grid->currentIndex(), at(1, TuneTable::Duration));
    QCOMPARE(editor()->selectedText(), QStringLiteral("12"));
    // End clears the selection made on arrival and puts the caret behind "12"; from there two
    // Lefts reach position 0.
    QTest::keyClick(editor(), Qt::Key_End);
    QTest::keyClick(editor(), Qt::Key_Left);
    QTest::keyClick(editor(), Qt::Key_Left); // the caret walks to the start of "12"
    QCOMPARE(grid->currentIndex(), at(1, TuneTable::Duration));
    QCOMPARE(editor()->cursorPosition(), 0);
    QTest::keyClick(editor(), Qt::Key_Left); // at its start: back to the note
    QCOMPARE(grid->currentIndex(), at(1, TuneTable::Note));
    QTest::keyClick(editor(), Qt::Key_Left);
    QCOMPARE(grid->currentIndex(), at(1, TuneTable::Note));
    // Shift+Left selects within the text, as in any edit box.
    QTest::keyClick(editor(), Qt::Key_End);
    QTest::keyClick(editor(), Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(editor()->selectedText(), QStringLiteral("0"));

    // The Enter key of the number pad is a key code of its own and must act like Return.
    QTest::keyClick(editor(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(grid->currentIndex(), at(2, TuneTable::Note));
    QTest::keyClick(editor(), Qt::Key_Return); // the last row: nowhere to go, nothing added
    QCOMPARE(grid->currentIndex(), at(2, TuneTable::Note));
    QCOMPARE(LinesOf(table().lines()), (Lines{"10=1", "20=12", "30=3"}));
    QVERIFY(m_boxes->boxes.isEmpty());
}

// The typed "100" tells where the input went and whether it replaced or extended the old text.
// From row 0, menu and Tab leave the note of that row, "100=1"; the two Down moves reach the next
// one, "100=2". New gives 32 lines, of which the first is then typed over.
void TestWindow::typingReplacesTheCellArrivedIn_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<Lines>("after");
    QTest::newRow("after a menu opened and closed") << "menu" << Lines{"100=1", "6=2"};
    QTest::newRow("after Tab into the grid") << "Tab" << Lines{"100=1", "6=2"};
    QTest::newRow("after Down") << "Down" << Lines{"5=1", "100=2"};
    QTest::newRow("after Ctrl+Down") << "Ctrl+Down" << Lines{"5=1", "100=2"};
    QTest::newRow("after New from its button") << "New" << Lines{"100=0"} + Lines(31, "0=0");
    QTest::newRow("after Open") << "Open" << Lines{"100=8"};
}

// Every way back into the grid must leave the keyboard in an edit box with its text selected, so
// that typing replaces it. A caret left at the end would give "5100" instead of "100".
void TestWindow::typingReplacesTheCellArrivedIn()
{
    QFETCH(QString, how);
    QFETCH(Lines, after);
    table().assign(Std({"5=1", "6=2"}));
    m_form->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), m_form.get());
    QTRY_VERIFY(editor()->hasFocus());
    // The window opens with the cell's text selected; a caret left at the
    // end by the user is kept across a menu (typing goes on), but not
    // across a move or a command.
    if (how != QLatin1String("menu"))
        editor()->end(false);

    QTemporaryDir dir;
    if (how == QLatin1String("menu")) {
        QMenuBar *bar = m_form->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().first()).center());
        // The menu must be open before Escape is sent, and closed before the next one, or both
        // keys would go to the wrong widget.
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // leaves the menu bar too
        QTRY_VERIFY(editor()->hasFocus());
    } else if (how == QLatin1String("Tab")) {
        // Button5 is the last in the Tab order, so one Tab leads from it into the grid.
        m_form->Button5->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m_form->Button5, Qt::Key_Tab);
    } else if (how == QLatin1String("New")) {
        // New asks before it erases, so the answer must be in place before the click.
        m_boxes->answers = {Answer::Yes};
        // click() does not move the focus as a real mouse press may, so the button gets it here;
        // the command then has to give it back to the grid.
        m_form->Button5->setFocus(Qt::MouseFocusReason);
        m_form->Button5->click();
    } else if (how == QLatin1String("Open")) {
        QFile file(dir.filePath(QStringLiteral("tune.RTN")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("7=8\r\n");
        file.close();
        m_form->Button2->setFocus(Qt::MouseFocusReason);
        // Goes straight to the document, with the focus on Button2 as if that had been pressed.
        m_form->document().openFile(FilePathOf(file.fileName()));
    } else {
        QTest::keySequence(editor(), QKeySequence::fromString(how));
    }
    // New and Open may change the edit box, so it is looked up again on each try and checked for
    // null.
    QTRY_VERIFY(editor() && editor()->hasFocus());
    // Sent to the focus widget and not to editor(): text arriving in the right cell then proves
    // where the focus is.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("100"));
    QCOMPARE(LinesOf(table().lines()), after);
    // New shows its one question; the other ways show no box at all. On failure the texts of the
    // boxes are printed.
    QVERIFY2(m_boxes->boxes.size() == (how == QLatin1String("New") ? 1 : 0), qPrintable(m_boxes->boxTexts().join('\n')));
}

// The first key turns the blank row into a line with an empty duration, "5="; the next must go on
// in the same line and not add another or replace the "5".
void TestWindow::typingIntoTheBlankRowAddsALine()
{
    table().clear();
    QVERIFY(editor());
    QCOMPARE(editor()->text(), QString());
    QTest::keyClick(editor(), Qt::Key_5);
    QCOMPARE(LinesOf(table().lines()), Lines{"5="});
    QTest::keyClick(editor(), Qt::Key_0);
    QCOMPARE(LinesOf(table().lines()), Lines{"50="});
    select(0, TuneTable::Duration);
    typeOver(QStringLiteral("4"));
    QCOMPARE(LinesOf(table().lines()), Lines{"50=4"});
}

// On the last row, Down and Insert leave the count at 32; rows are not added by moving past the
// end.
void TestWindow::ctrlUpAndDownAndNoRowsAdded()
{
    QTest::keyClick(editor(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(currentRow(), 31);
    QTest::keyClick(editor(), Qt::Key_Down);
    QTest::keyClick(editor(), Qt::Key_Insert);
    QCOMPARE(table().count(), 32);
    QCOMPARE(currentRow(), 31);
    QTest::keyClick(editor(), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(currentRow(), 0);
    QTest::keyClick(editor(), Qt::Key_Down);
    QCOMPARE(currentRow(), 1);
}

// The table may change without the user typing, and the open edit box must not go on showing the
// old text.
void TestWindow::changesFromOutsideRefillTheEditBox()
{
    select(3, TuneTable::Duration);
    table().setLine(3, "9=15");
    QCOMPARE(editor()->text(), QStringLiteral("15"));
    table().assign(Std({"x=1"})); // the current row no longer exists: the last row takes over
    QCOMPARE(currentRow(), 0);
    // The column is kept while the row moves from 3 to 0: the "1" is the duration of "x=1", not
    // its note.
    QCOMPARE(editor()->text(), QStringLiteral("1"));
}

// The edit box of a cell too long to edit shows what the grid shows and
// takes no typing, so the cell can never be cut short by accident.
void TestWindow::longCellIsShownShortenedAndReadOnly()
{
    const QByteArray line = "5=" + QByteArray(100000, 'x');
    table().assign(Std({"1=1", line}));
    select(1, TuneTable::Duration);
    QVERIFY(editor()->isReadOnly());
    // Shows the first LongCellLength characters and an ellipsis, while the table keeps all 100000;
    // the tool tip gives the full length.
    QCOMPARE(editor()->text(), QString(TuneTable::LongCellLength, 'x') + QChar(0x2026));
    QVERIFY(editor()->toolTip().contains(QStringLiteral("100000")));
    QTest::keyClicks(editor(), QStringLiteral("abc"));
    QTest::keyClick(editor(), Qt::Key_Backspace);
    QTest::keyClick(editor(), Qt::Key_Escape);
    // None of the three kinds of key changed the line; above all, the shortened text was not
    // written back over the whole one.
    QCOMPARE(Bytes(table().line(1)), line);

    // Its short neighbour is edited as usual and keeps the long part whole.
    select(1, TuneTable::Note);
    QVERIFY(!editor()->isReadOnly());
    typeOver(QStringLiteral("7"));
    // Changing the note rebuilds the line from the stored duration, not from the shortened text on
    // show.
    QCOMPARE(Bytes(table().line(1)), "7=" + QByteArray(100000, 'x'));
    QVERIFY(m_boxes->boxes.isEmpty());
}

// Fewer lines than the 32 a new tune has, none at all, and more: filling and cutting must both end
// at 32.
void TestWindow::newAnsweredYes_data()
{
    QTest::addColumn<int>("linesBefore");
    QTest::newRow("empty table") << 0;
    QTest::newRow("10 lines") << 10;
    QTest::newRow("40 lines") << 40;
}

// The result is the same as in a new window, in the table and in the status line, whatever the
// tune held before.
void TestWindow::newAnsweredYes()
{
    QFETCH(int, linesBefore);
    table().assign(Std(Lines(linesBefore, "15=3")));
    m_boxes->answers = {Answer::Yes};
    m_form->Button5->click();
    QCOMPARE(m_boxes->boxes.size(), 1); // the question, and no error after it
    QCOMPARE(m_boxes->boxes[0].text, QStringLiteral("Do you wish to erase all data"));
    QCOMPARE(m_boxes->boxes[0].caption, QStringLiteral("Warning"));
    QCOMPARE(m_boxes->boxes[0].flags, Box::YesNo);
    QCOMPARE(LinesOf(table().lines()), Lines(32, "0=0"));
    QCOMPARE(m_form->statusText(), TForm1::FirstStatusText);
}

// The question is still asked once, but No leaves the lines exactly as they were.
void TestWindow::newAnsweredNo()
{
    table().assign(Std({"5=1", "10=2"}));
    m_boxes->answers = {Answer::No};
    m_form->Button5->click();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(LinesOf(table().lines()), (Lines{"5=1", "10=2"}));
}

// An error ends the command, not the program: the box tells of index 20, which counts from 0 and
// is row 21, the status line gives the reason in the user's terms, and the tune is left alone.
void TestWindow::errorFromACommandIsShownAndTheNextCommandWorks()
{
    table().assign(Std(Lines(20, "100=4"))); // Download reads row 21 and finds none
    m_form->status(QStringLiteral("Data Sent.")); // left by an earlier download
    m_form->Button1->click();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].text, QStringLiteral("List index out of bounds (20)"));
    QCOMPARE(m_boxes->boxes[0].caption, ApplicationTitle());
    // The old "Data Sent." must not stay, or it would seem to be the result of this attempt.
    QCOMPARE(m_form->statusText(), QStringLiteral("Not sent: the tune has 20 rows; 32 are sent."));
    QVERIFY(m_form->isVisible());
    QCOMPARE(LinesOf(table().lines()), Lines(20, "100=4"));
    m_boxes->answers = {Answer::Yes};
    m_form->Button5->click();
    // The error box and then the question of New; the failed command added no others.
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(LinesOf(table().lines()), Lines(32, "0=0"));
}

// The same "0" typed over the "0" leaves the tune equal to what it was, so it does not count as a
// change and no question is asked.
void TestWindow::closeEndsWithoutAQuestionWhenUnchanged()
{
    // A changed tune asks first: tst_unsaved.
    typeOver(QStringLiteral("0"));
    m_form->Button4->click();
    QVERIFY(!m_form->isVisible());
    QVERIFY(m_boxes->boxes.isEmpty());
}

// Qt shows hover tips and passing messages in a status bar by itself. Neither may replace the text
// last set with status(), which can be the result of a download.
void TestWindow::statusLineKeepsItsTextUntilReplaced()
{
    m_form->status(QStringLiteral("Port Opened"));
    QCOMPARE(m_form->statusText(), QStringLiteral("Port Opened"));
    QStatusTipEvent tip(QStringLiteral("a hover tip"));
    QApplication::sendEvent(m_form->Button1, &tip);
    QApplication::sendEvent(m_form->StatusBar1, &tip);
    m_form->StatusBar1->showMessage(QStringLiteral("a passing message"));
    m_form->StatusBar1->clearMessage();
    QCOMPARE(m_form->statusText(), QStringLiteral("Port Opened"));
}

// The first text has blanks to break at, the second a path longer than a line, which must be
// broken within the word. The third exceeds what MaxLines can hold and must be cut.
void TestWindow::longStatusIsShownWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");
    QTest::newRow("a failure with its fix")
        << "Download failed at byte 1 of 78: Failed to Open Port. (/dev/ttyUSB0: Permission denied; join the group "
           "dialout: sudo usermod -aG dialout $USER, then log in again)"
        << true;
    QTest::newRow("a long path without spaces")
        << "Download failed at byte 1 of 78: Failed to Open Port. (/dev/serial/by-id/"
           "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0: held by minicom, PID 4242)"
        << true;
    QTest::newRow("longer than the lines it may take") << QString(2000, u'x') << false;
}

void TestWindow::longStatusIsShownWhole()
{
    QFETCH(QString, text);
    QFETCH(bool, whole);
    auto *label = m_form->StatusBar1->findChild<StatusLabel *>(QStringLiteral("StatusText"));
    QVERIFY(label);
    const QSize size = m_form->size();
    const int menu = m_form->menuBarHeight();

    m_form->status(text);
    // status() may put off the label's update, so the label is asked until it has the text.
    QTRY_COMPARE(label->text(), text);
    // The line grows upwards, over the grid; the window, the panel and its
    // buttons keep their sizes.
    QTRY_VERIFY(m_form->StatusBar1->height() > TForm1::StatusHeight);
    // QRect's bottom() is y + height - 1, so the line's last pixel row is the window's last; this
    // is why the comparison takes 1 off, and why 1 is added two checks below.
    QTRY_COMPARE(m_form->StatusBar1->geometry().bottom(), size.height() - 1);
    QCOMPARE(m_form->size(), size);
    QCOMPARE(m_form->Panel1->height(), TForm1::PanelHeight);
    QCOMPARE(m_form->centralWidget()->geometry().bottom() + 1, m_form->StatusBar1->y());
    QCOMPARE(m_form->Button4->geometry(), QRect(275, 8, 57, 25));
    const QStringList lines = label->shownLines();
    QVERIFY(lines.size() > 1 && lines.size() <= StatusLabel::MaxLines);
    // There is height for every line, so none is painted half hidden.
    QVERIFY(label->contentsRect().height() >= label->fontMetrics().lineSpacing() * int(lines.size()));
    for (const QString &line : lines)
        QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width(), qPrintable(line));
    // Blanks are left out of the comparison because a line break may stand where one was.
    if (whole) {
        // Every character painted, none cut: nothing left to hover for.
        QCOMPARE(lines.join(QString()).remove(u' '), QString(text).remove(u' '));
        QVERIFY(!label->isCut());
        QVERIFY(label->toolTip().isEmpty());
    } else {
        QVERIFY(lines.last().endsWith(u'…'));
        QVERIFY(label->isCut());
        // What does not fit can still be read in full by hovering.
        QCOMPARE(label->toolTip(), text);
    }

    // A short text gives the grid its room back.
    m_form->status(QStringLiteral("Data Sent."));
    QTRY_COMPARE(m_form->StatusBar1->height(), TForm1::StatusHeight);
    QTRY_COMPARE(m_form->ValueListEditor1->geometry(), QRect(0, 0, 337, 314));
    QCOMPARE(m_form->StatusBar1->geometry(), QRect(0, menu + 355, 337, 19));
    QCOMPARE(label->shownLines(), QStringList{QStringLiteral("Data Sent.")});
}

// The result of a download belongs to the tune that was sent. It goes when another tune takes its
// place and stays when the command left the tune as it was.
void TestWindow::noDownloadResultAfterOpenOrNew_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("Open") << "Open" << true;
    QTest::newRow("New") << "New" << true;
    QTest::newRow("Open of a missing file keeps the tune and its result") << "Open missing" << false;
    QTest::newRow("New answered No") << "New No" << false;
}

void TestWindow::noDownloadResultAfterOpenOrNew()
{
    QFETCH(QString, command);
    QFETCH(bool, cleared);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("tune.RTN")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("100=4\r\n");
    file.close();

    Lines lines(32, "100=4");
    // Index 1 is row 2 for the user; the duration 99 is refused, which gives a known result
    // without a port.
    lines[1] = "100=99";
    table().assign(Std(lines));
    m_form->Button1->click(); // refused: nothing reaches a port
    const QString refused = QStringLiteral("Not sent: row 2, duration refused.");
    QCOMPARE(m_form->statusText(), refused);

    m_boxes->answers = {command == QLatin1String("New No") ? Answer::No : Answer::Yes};
    if (command.startsWith(QLatin1String("New")))
        m_form->Button5->click();
    else
        RunCommand(*m_form, [&] {
            // missing.RTN was not created in the directory, so that open fails and both tune and
            // result must remain.
            m_form->document().openFile(FilePathOf(command == QLatin1String("Open") ? file.fileName() : dir.filePath("missing.RTN")));
        });
    QCOMPARE(m_form->statusText(), cleared ? TForm1::FirstStatusText : refused);
    auto *label = m_form->StatusBar1->findChild<QLabel *>(QStringLiteral("StatusText"));
    QTRY_COMPARE(label->text(), m_form->statusText());
}

// Many status texts in quick succession must not cost one paint each, since painting would slow
// down the command that reports them.
void TestWindow::statusStagesPaintAtABoundedRate()
{
    auto *label = m_form->StatusBar1->findChild<QLabel *>(QStringLiteral("StatusText"));
    QVERIFY(label);
    int paints = 0;
    PaintCounter counter(label, &paints);
    QElapsedTimer clock;
    clock.start();
    // A command holds the event loop, as a download does.
    for (int i = 0; i < 300; ++i)
        m_form->status(QStringLiteral("stage %1").arg(i));
    // No event loop ran since the start, so any paint counted so far was made directly by
    // status().
    const qint64 spent = clock.elapsed();
    QCOMPARE(m_form->statusText(), QStringLiteral("stage 299"));
    // One paint at once and one more for each full interval. If the interval were 50 ms and the
    // loop took 120 ms, 120 / 50 + 1 = 3 paints would be allowed.
    QVERIFY2(paints <= spent / TForm1::StatusRepaintMs + 1, qPrintable(QString::number(paints)));
    // Once the loop runs, the last text is what the line shows.
    QTRY_COMPARE(label->text(), QStringLiteral("stage 299"));
}

// What a screen reader is told about the window, the button panel, a button, the status line and
// the grid.
void TestWindow::accessibleTexts()
{
    QAccessible::setActive(true);
    auto *window = QAccessible::queryAccessibleInterface(m_form.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Tunvale"));
    auto *panel = QAccessible::queryAccessibleInterface(m_form->Panel1);
    QVERIFY(panel);
    // A panel with any other role and no name would be read out as something unknown.
    QVERIFY2(panel->role() == QAccessible::Client || !panel->text(QAccessible::Name).isEmpty(),
             "the button panel is a plain container or a named one");

    auto *button = QAccessible::queryAccessibleInterface(m_form->Button1);
    QVERIFY(button);
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Download"));

    m_form->status(QStringLiteral("Data Sent."));
    auto *status = QAccessible::queryAccessibleInterface(m_form->StatusBar1);
    QVERIFY(status);
    // The text belongs to a child of the status bar, so the children are searched. The search is
    // repeated because the label may take the text a little later.
    const auto statusShown = [status] {
        for (int i = 0; i < status->childCount(); ++i) {
            if (status->child(i)->text(QAccessible::Name) == QStringLiteral("Data Sent."))
                return true;
        }
        return false;
    };
    QTRY_VERIFY(statusShown());

    table().assign(Std({"100=4"}));
    auto *grid = QAccessible::queryAccessibleInterface(m_form->ValueListEditor1);
    QVERIFY(grid && grid->tableInterface());
    QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Tune table"));
    QAccessibleInterface *cell = grid->tableInterface()->cellAt(0, TuneTable::Duration);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("4"));
    QCOMPARE(grid->tableInterface()->columnDescription(TuneTable::Note), QStringLiteral("Note"));
}

// Each row gives the box's flags, the button to press, the answer expected back and the icon.
// Box::Ok has one button, Box::YesNo two.
void TestWindow::realBoxesAnswerAndGiveFocusBack_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QMessageBox::StandardButton>("press");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::newRow("OK") << Box::Ok << QMessageBox::Ok << Answer::Ok << QMessageBox::NoIcon;
    QTest::newRow("error icon") << (Box::Ok | Box::IconError) << QMessageBox::Ok << Answer::Ok << QMessageBox::Critical;
    QTest::newRow("Yes") << Box::YesNo << QMessageBox::Yes << Answer::Yes << QMessageBox::NoIcon;
    QTest::newRow("No") << Box::YesNo << QMessageBox::No << Answer::No << QMessageBox::NoIcon;
}

// messageBox() blocks until the box is closed, so the checks on the box and the press of its
// button run from a timer inside the box's own event loop.
void TestWindow::realBoxesAnswerAndGiveFocusBack()
{
    QFETCH(quint32, flags);
    QFETCH(QMessageBox::StandardButton, press);
    QFETCH(Answer, answer);
    QFETCH(QMessageBox::Icon, icon);
    // A window without an answerer: the real box.
    m_tester.reset();
    m_form = std::make_unique<TForm1>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), m_form.get());
    editor()->setFocus();
    QTRY_VERIFY(editor()->hasFocus());
    // The very edit box that has the focus now; at the end it must be this one again, not just
    // some widget of the grid.
    QLineEdit *focused = editor();

    QString seen;
    // Must be set before messageBox() is called: nothing after that call runs until a button is
    // pressed.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = box->windowTitle() + u'|' + box->text();
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        QCOMPARE(box->parentWidget(), m_form.get());
        QCOMPARE(box->icon(), icon);
        QCOMPARE(box->buttons().size(), (flags & Box::YesNo) ? 2 : 1);
        box->button(press)->click();
    });
    QCOMPARE(m_form->messageBox(QStringLiteral("Do you wish to erase all data"), QStringLiteral("Warning"), flags),
             answer);
    // Compared outside the timer's function; it also shows that the function did run and find the
    // box.
    QCOMPARE(seen, QStringLiteral("Warning|Do you wish to erase all data"));
    // The window becomes active again only after the box has closed and events have run, hence the
    // repeated check.
    QTRY_COMPARE(QApplication::focusWidget(), focused);
}

// Creates the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is declared in a source file and not in a header.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
