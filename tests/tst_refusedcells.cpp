// Finding the wrong row: the marks the grid shows while editing, and the
// current cell after Download refused a tune.

#include "app/form1.h"
#include "app/valuelisteditor.h"
#include "app/portchoice.h"
#include "tests/fixture.h"
#include "app/cellmarks.h"
#include "road/download.h"
#include "model/tunetable.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using Lines = QList<QByteArray>;

namespace {
const QString NoteMessage = QStringLiteral("only 0-255 in increments of 5 can be used for notes");
const QString DurationMessage = QStringLiteral("Duration must be between 1 and 15 or 255");
const QString NotSent = QStringLiteral("not sent: only rows 1 to 32 are downloaded");

// 32 valid rows with some replaced; row numbers as the grid shows them (1 is the first).
Lines tuneWith(const QList<QPair<int, QByteArray>> &changes, int count = FrameRows)
{
    Lines lines(count, "100=4");
    for (const auto &[row, line] : changes)
        lines[row - 1] = line;
    return lines;
}
} // namespace

class TestRefusedCells : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv(ComPortVariable); }
    void marksThroughTheModelsRoles_data();
    void marksThroughTheModelsRoles();
    void editBoxCarriesTheMarkWhileTyping();
    void refusedCellBecomesCurrent_data();
    void refusedCellBecomesCurrent();
};

void TestRefusedCells::marksThroughTheModelsRoles_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<int>("row"); // model row
    QTest::addColumn<QVariant>("noteColour");
    QTest::addColumn<QString>("noteText");
    QTest::addColumn<QVariant>("durationColour");
    QTest::addColumn<QString>("durationText");

    const QVariant none;
    const QVariant red = QBrush(RefusedTextColor);
    const QVariant grey = QBrush(NotSentTextColor);
    QTest::newRow("valid row: no marks") << tuneWith({{4, "end=255"}}) << 3 << none << QString() << none << QString();
    QTest::newRow("refused note") << tuneWith({{4, "7=4"}}) << 3 << red << NoteMessage << none << QString();
    QTest::newRow("refused duration") << tuneWith({{32, "PAUSE=0"}}) << 31 << none << QString() << red
                                      << DurationMessage;
    QTest::newRow("both refused") << tuneWith({{1, "=16"}}) << 0 << red << NoteMessage << red << DurationMessage;
    QTest::newRow("row 33, valid: not sent") << tuneWith({}, 40) << 32 << grey << NotSent << grey << NotSent;
    QTest::newRow("row 40, refused: not sent, no refusal")
        << tuneWith({{40, "7=0"}}, 40) << 39 << grey << NotSent << grey << NotSent;
    QTest::newRow("blank row of an empty tune") << Lines() << 0 << red << NoteMessage << red << DurationMessage;
}

void TestRefusedCells::marksThroughTheModelsRoles()
{
    QFETCH(Lines, lines);
    QFETCH(int, row);
    QFETCH(QVariant, noteColour);
    QFETCH(QString, noteText);
    QFETCH(QVariant, durationColour);
    QFETCH(QString, durationText);

    TuneTable table;
    TuneMarks marks;
    marks.setSourceModel(&table);
    QAbstractItemModelTester tester(&marks, QAbstractItemModelTester::FailureReportingMode::QtTest);
    table.assign(lines);
    const struct {
        int column;
        QVariant colour;
        QString text;
    } cells[] = {{TuneTable::Note, noteColour, noteText}, {TuneTable::Duration, durationColour, durationText}};
    for (const auto &cell : cells) {
        const QModelIndex index = marks.index(row, cell.column);
        QCOMPARE(index.data(Qt::ForegroundRole), cell.colour);
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), cell.text);
        QCOMPARE(index.data(Qt::AccessibleDescriptionRole).toString(), cell.text);
    }
    // Marks change nothing.
    QCOMPARE(table.lines(), lines);
}

void TestRefusedCells::editBoxCarriesTheMarkWhileTyping()
{
    BoxRecorder boxes;
    TForm1 form(boxes.answerer());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.table().assign(tuneWith({}));
    auto *edit = qobject_cast<QLineEdit *>(form.ValueListEditor1->currentEditor());
    QVERIFY(edit);
    const QColor normal = edit->palette().color(QPalette::Text);
    QVERIFY(normal != RefusedTextColor);

    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_7);
    QCOMPARE(edit->palette().color(QPalette::Text), RefusedTextColor);
    QCOMPARE(edit->toolTip(), NoteMessage);
    QCOMPARE(edit->accessibleDescription(), NoteMessage);
    QTest::keyClick(edit, Qt::Key_0);
    QCOMPARE(edit->palette().color(QPalette::Text), normal);
    QCOMPARE(edit->toolTip(), QString());
    QCOMPARE(edit->accessibleDescription(), QString());
    QCOMPARE(form.table().line(0), QByteArray("70=4"));
    QVERIFY(boxes.boxes.isEmpty());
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
    QTest::newRow("both: the note") << tuneWith({{5, "7=20"}}) << QStringList{NoteMessage, DurationMessage} << 5
                                    << int(TuneTable::Note) << "Not sent: row 5, note refused.";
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
    qputenv(ComPortVariable, pty.path());
    BoxRecorder recorder;
    TForm1 form(recorder.answerer());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    // Long enough to scroll, and the current cell far from the refused one.
    lines += Lines(60, "100=4");
    form.table().assign(lines);
    form.ValueListEditor1->goToCell(70, TuneTable::Duration);
    form.status(QStringLiteral("Data Sent.")); // left by an earlier download

    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QCOMPARE(recorder.boxTexts(), boxes);
    QCOMPARE(form.statusText(), status);
    QCOMPARE(BuildError, quint8(1));
    QCOMPARE(pty.quiet(), QByteArray());
    QCOMPARE(form.table().lines(), lines);
    const QModelIndex refused = form.ValueListEditor1->model()->index(row - 1, column);
    QCOMPARE(form.ValueListEditor1->currentIndex(), refused);
    QWidget *edit = form.ValueListEditor1->currentEditor();
    QVERIFY(edit);
    QCOMPARE(form.ValueListEditor1->indexWidget(refused), edit);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    QVERIFY(form.ValueListEditor1->viewport()->rect().contains(form.ValueListEditor1->visualRect(refused)));
}

QTEST_MAIN(TestRefusedCells)
#include "tst_refusedcells.moc"
