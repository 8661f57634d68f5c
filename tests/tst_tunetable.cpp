/*
 * Checks a tune table that is both a list of byte lines and a Qt item model. Text enters as
 * "note=duration" lines, is split or rewritten by cell, and is then compared as raw bytes, while
 * signal spies and Qt's model tester watch what views would be told. Cell reads and writes by
 * CellText and SetCellText count rows from 1, with row 0 as the title, whereas lines, editCell and
 * model indexes count from 0. The last tests cover the conversion between single bytes and
 * characters that displayed and typed text relies on.
 */
#include "model/ansi.h"
#include "model/errors.h"
#include "model/tunetable.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using Lines = QList<QByteArray>;

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data feeds the
// slot of the same name without that ending, which then runs once for each data row, so the two
// names must stay paired.
class TestTuneTable : public QObject {
    Q_OBJECT

private slots:
    void lineRule_data();
    void lineRule();
    void setCellText_data();
    void setCellText();
    void cellTextBeyondTheListRaisesIndexError();
    void emptyTableReadsEmptyAndAppendsOnWrite();
    void titleRow();
    void editCell_data();
    void editCell();
    void editCellRefusesEqualsInNote();
    void longCells_data();
    void longCells();
    void batchesNestAndRefreshOnce();
    void singleChangesSignalTheirRows();
    void listOperationsKeepTheModelConsistent();
    void resetGivesTheStartingTable_data();
    void resetGivesTheStartingTable();
    void ansiEveryByteRoundTrips();
    void ansiUnknownCharactersBecomeQuestionMarks_data();
    void ansiUnknownCharactersBecomeQuestionMarks();
};

// The first equals sign splits a line, so "a=b=c" gives the note "a" and the duration "b=c".
// Without one the whole text is the duration, which is why "abc" has an empty note.
void TestTuneTable::lineRule_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("note");
    QTest::addColumn<QByteArray>("duration");
    QTest::newRow("plain pair") << QByteArray("100=4") << QByteArray("100") << QByteArray("4");
    QTest::newRow("second equals belongs to duration") << QByteArray("a=b=c") << QByteArray("a") << QByteArray("b=c");
    QTest::newRow("no equals: all duration") << QByteArray("abc") << QByteArray() << QByteArray("abc");
    QTest::newRow("empty line") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("leading equals") << QByteArray("=5") << QByteArray() << QByteArray("5");
    QTest::newRow("trailing equals") << QByteArray("5=") << QByteArray("5") << QByteArray();
}

void TestTuneTable::lineRule()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, note);
    QFETCH(QByteArray, duration);
    QCOMPARE(NoteOfLine(line).toByteArray(), note);
    QCOMPARE(DurationOfLine(line).toByteArray(), duration);

    // The same split is read again through the table, where the only line, index 0, is row 1.
    TuneTable table;
    table.assign({line});
    QCOMPARE(table.CellText(TuneTable::Note, 1), note);
    QCOMPARE(table.CellText(TuneTable::Duration, 1), duration);
    QCOMPARE(table.CellText(5, 1), duration); // any other column reads the duration
}

// A write replaces one half and joins the halves again with an equals sign. For "abc" the old note
// is empty and the old duration is "abc", so writing the duration 7 gives "=7", while writing the
// note 5 gives "5=abc".
void TestTuneTable::setCellText_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("note keeps a duration with equals") << QByteArray("a=b=c") << 0 << QByteArray("x") << QByteArray("x=b=c");
    QTest::newRow("duration into a line without equals") << QByteArray("abc") << 1 << QByteArray("7") << QByteArray("=7");
    QTest::newRow("note into a line without equals") << QByteArray("abc") << 0 << QByteArray("5") << QByteArray("5=abc");
    QTest::newRow("duration may hold equals") << QByteArray("5=1") << 1 << QByteArray("a=b") << QByteArray("5=a=b");
    QTest::newRow("empty note") << QByteArray("5=1") << 0 << QByteArray() << QByteArray("=1");
}

void TestTuneTable::setCellText()
{
    QFETCH(QByteArray, line);
    QFETCH(int, column);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    TuneTable table;
    table.assign({"first", line, "last"});
    table.SetCellText(column, 2, text);
    // Neighbours on both sides show that row 2 changes index 1 alone. The extra parentheses keep
    // the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(table.lines(), (Lines{"first", expected, "last"}));
}

// A new table has 32 lines, so row 32 is the last one, and row 33 fails with the list index 32 in
// its message. Direct list calls such as remove(32) take that index as it is.
void TestTuneTable::cellTextBeyondTheListRaisesIndexError()
{
    TuneTable table;
    QCOMPARE(table.CellText(1, 32), QByteArray("0"));
    try {
        table.CellText(0, 33);
        // Reached only when nothing was thrown; without it a missing error would pass unnoticed.
        QFAIL("no error for row 33");
    } catch (const EStringListError &e) {
        QCOMPARE(e.message(), QStringLiteral("List index out of bounds (32)"));
    }
    // The read comes first: nothing changes when the row is missing.
    QVERIFY_THROWS_EXCEPTION(EStringListError, table.SetCellText(0, 40, "5"));
    QVERIFY_THROWS_EXCEPTION(EStringListError, table.line(-1));
    QVERIFY_THROWS_EXCEPTION(EStringListError, table.remove(32));
    QCOMPARE(table.lines(), Lines(32, "0=0"));
}

// With no lines the table still shows one blank row, and reading even row 40 gives empty text
// instead of the index error a filled table raises. A write ignores the row number as well: row 7
// becomes the first line, "=9".
void TestTuneTable::emptyTableReadsEmptyAndAppendsOnWrite()
{
    TuneTable table;
    table.clear();
    QCOMPARE(table.rowCount(), 1); // the blank row
    QCOMPARE(table.CellText(0, 1), QByteArray());
    QCOMPARE(table.CellText(1, 1), QByteArray());
    QCOMPARE(table.CellText(1, 40), QByteArray());
    table.SetCellText(1, 7, "9");
    QCOMPARE(table.lines(), Lines{"=9"});
}

// Row 0 holds the headings and not a line, and a column past the two headings reads empty. The
// model's horizontal header must give the same words.
void TestTuneTable::titleRow()
{
    TuneTable table;
    QCOMPARE(table.CellText(0, 0), QByteArray("Note"));
    QCOMPARE(table.CellText(1, 0), QByteArray("Duration"));
    QCOMPARE(table.CellText(2, 0), QByteArray());
    QCOMPARE(table.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Note"));
    QCOMPARE(table.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Duration"));
}

// Typed text is cut at the first CR, LF or zero byte before it is stored, so "12\r\n34" leaves
// "12". On the blank row any text left appends a line, but empty text must not, or just leaving
// the cell would create a line "=".
void TestTuneTable::editCell_data()
{
    QTest::addColumn<Lines>("before");
    QTest::addColumn<int>("column");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<Lines>("after");
    QTest::newRow("note typed") << Lines{"0=0"} << 0 << QByteArray("10") << Lines{"10=0"};
    QTest::newRow("equals in duration accepted") << Lines{"0=0"} << 1 << QByteArray("1=") << Lines{"0=1="};
    QTest::newRow("blank row: note appends a line") << Lines{} << 0 << QByteArray("5") << Lines{"5="};
    QTest::newRow("blank row: duration appends a line") << Lines{} << 1 << QByteArray("4") << Lines{"=4"};
    QTest::newRow("blank row: empty text adds nothing") << Lines{} << 1 << QByteArray() << Lines{};
    QTest::newRow("paste keeps the part before CR LF") << Lines{"0=0"} << 1 << QByteArray("12\r\n34") << Lines{"0=12"};
    QTest::newRow("paste keeps the part before LF") << Lines{"0=0"} << 0 << QByteArray("5\n6") << Lines{"5=0"};
    // The explicit length of 3 keeps the zero byte and the 9 in the array; built from the literal
    // alone, it would end at the 3 and the cut would go untested.
    QTest::newRow("zero byte ends the text") << Lines{"0=0"} << 1 << QByteArray("3\0" "9", 3) << Lines{"0=3"};
}

void TestTuneTable::editCell()
{
    QFETCH(Lines, before);
    QFETCH(int, column);
    QFETCH(QByteArray, typed);
    QFETCH(Lines, after);
    TuneTable table;
    table.assign(before);
    table.editCell(0, column, typed);
    QCOMPARE(table.lines(), after);
}

// An equals sign in a note would move the split point: "5=" put before "=1" would read back as the
// note "5" and the duration "=1". So the edit throws before the line or any view is touched.
void TestTuneTable::editCellRefusesEqualsInNote()
{
    TuneTable table;
    table.assign({"5=1"});
    QSignalSpy changed(&table, &QAbstractItemModel::dataChanged);
    try {
        table.editCell(0, TuneTable::Note, "5=");
        QFAIL("a note with equals was taken");
    } catch (const Exception &e) {
        QCOMPARE(e.message(), QStringLiteral("Key may not contain equals sign (\"=\")"));
    }
    QCOMPARE(table.lines(), Lines{"5=1"});
    QCOMPARE(changed.count(), 0);
    // Through the model interface the refusal is a plain false, never a throw.
    QVERIFY(!table.setData(table.index(0, TuneTable::Note), QStringLiteral("a=b")));
    // The euro sign is typed as one character and stored as the single byte 0x80.
    QVERIFY(table.setData(table.index(0, TuneTable::Duration), QStringLiteral("€")));
    QCOMPARE(table.lines(), Lines{"5=\x80"});
}

// The limit itself still counts as short, so only one byte more makes a cell long. The value -1
// means that neither column is long. The million bytes hold no equals sign and so land in the
// duration.
void TestTuneTable::longCells_data()
{
    constexpr qsizetype Long = TuneTable::LongCellLength;
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("longColumn");
    QTest::newRow("duration at the limit is whole") << "5=" + QByteArray(Long, 'd') << -1;
    QTest::newRow("note at the limit is whole") << QByteArray(Long, 'n') + "=4" << -1;
    QTest::newRow("duration one past the limit") << "5=" + QByteArray(Long + 1, 'd') << int(TuneTable::Duration);
    QTest::newRow("note one past the limit") << QByteArray(Long + 1, 'n') + "=4" << int(TuneTable::Note);
    QTest::newRow("a million characters without equals") << QByteArray(1000000, '\xe9') << int(TuneTable::Duration);
}

// A cell past the limit shows its start and "…", is not edited in place and
// says why; the table keeps and hands back every byte of it.
void TestTuneTable::longCells()
{
    QFETCH(QByteArray, line);
    QFETCH(int, longColumn);
    TuneTable table;
    // Attached before the lines are assigned, so the tester also checks the signals of that
    // change.
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::QtTest);
    table.assign({"1=1", line});

    for (int column : {int(TuneTable::Note), int(TuneTable::Duration)}) {
        const QModelIndex index = table.index(1, column);
        const QByteArray whole = table.CellText(column, 2);
        const QString shown = index.data(Qt::DisplayRole).toString();
        if (column != longColumn) {
            QCOMPARE(shown, FromAnsi(whole));
            QVERIFY(index.flags().testFlag(Qt::ItemIsEditable));
            QCOMPARE(index.data(Qt::ToolTipRole), QVariant());
            continue;
        }
        QVERIFY(whole.size() > TuneTable::LongCellLength);
        QCOMPARE(shown, FromAnsi(whole.first(TuneTable::LongCellLength)) + QChar(0x2026));
        QVERIFY(!index.flags().testFlag(Qt::ItemIsEditable));
        // Why it is read-only.
        QVERIFY(index.data(Qt::ToolTipRole).toString().contains(QString::number(whole.size())));
        // The edit role still hands out the full text. Sizes can be compared directly because one
        // byte becomes one character.
        QCOMPARE(index.data(Qt::EditRole).toString().size(), whole.size());
        // Storing the shown text would replace the full cell with its shortened start, so the
        // model has to refuse it.
        QVERIFY(!table.setData(index, shown));
    }
    QCOMPARE(table.lines(), (Lines{"1=1", line}));

    // Writing the short cell of the line keeps the long one whole.
    if (longColumn >= 0) {
        const int other = longColumn == TuneTable::Note ? TuneTable::Duration : TuneTable::Note;
        table.SetCellText(other, 2, "7");
        QCOMPARE(table.CellText(longColumn, 2), longColumn == TuneTable::Note ? NoteOfLine(line).toByteArray()
                                                                               : DurationOfLine(line).toByteArray());
    }
}

void TestTuneTable::batchesNestAndRefreshOnce()
{
    TuneTable table;
    QSignalSpy resets(&table, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&table, &QAbstractItemModel::dataChanged);
    {
        TuneTableUpdate outer(table);
        table.clear();
        {
            TuneTableUpdate inner(table);
            table.append("a=1");
            table.append("b=2");
        }
        QCOMPARE(resets.count(), 0); // the inner end refreshes nothing
        table.setLine(0, "c=3");
        table.remove(1);
    }
    QCOMPARE(resets.count(), 1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(table.lines(), Lines{"c=3"});
    QVERIFY(!table.inUpdate());

    // A throw inside a batch still ends it.
    try {
        TuneTableUpdate batch(table);
        table.line(7);
    } catch (const EStringListError &) {
    }
    QVERIFY(!table.inUpdate());
    // The batch changed nothing before the throw, yet its end still counts as one more reset.
    QCOMPARE(resets.count(), 2);
}

// Row 3 of the cell call is model row 2, and the one signal must name that row.
void TestTuneTable::singleChangesSignalTheirRows()
{
    TuneTable table;
    QSignalSpy changed(&table, &QAbstractItemModel::dataChanged);
    table.SetCellText(1, 3, "4");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2);
    QCOMPARE(table.index(2, 1).data().toString(), QStringLiteral("4"));
}

void TestTuneTable::listOperationsKeepTheModelConsistent()
{
    TuneTable table;
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::QtTest);
    table.append("x=1");
    table.remove(0);
    table.remove(0);
    table.clear();
    QCOMPARE(table.rowCount(), 1);
    table.append("a=1"); // the blank row becomes line 0
    QCOMPARE(table.rowCount(), 1);
    table.append("b=2");
    QCOMPARE(table.rowCount(), 2);
    table.remove(1);
    table.remove(0); // back to the blank row
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.index(0, 0).data().toString(), QString());
    // Writing a note on the blank row makes the line "5=", so the following assign grows a table
    // of one line to 40.
    table.SetCellText(0, 1, "5");
    table.assign(Lines(40, "1=1"));
    QCOMPARE(table.rowCount(), 40);
    table.reset();
}

void TestTuneTable::resetGivesTheStartingTable_data()
{
    QTest::addColumn<int>("linesBefore");
    QTest::newRow("empty") << 0;
    QTest::newRow("10 lines") << 10;
    QTest::newRow("32 lines") << 32;
    QTest::newRow("40 lines") << 40;
}

// Whether the table was empty, shorter, equal or longer, reset must end with 32 lines of "0=0" and
// tell views once. The spy is created after the assign so that only the reset is counted.
void TestTuneTable::resetGivesTheStartingTable()
{
    QFETCH(int, linesBefore);
    TuneTable table;
    table.assign(Lines(linesBefore, "7=3"));
    QSignalSpy resets(&table, &QAbstractItemModel::modelReset);
    table.reset();
    QCOMPARE(table.lines(), Lines(32, "0=0"));
    QCOMPARE(resets.count(), 1);
}

// A byte that shared its character with another could not come back unchanged, so the round trip
// proves that the 256 characters differ. The last check pins four of them: 0x80 is the euro sign,
// while 0x81 keeps its own number.
void TestTuneTable::ansiEveryByteRoundTrips()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString shown = FromAnsi(all);
    QCOMPARE(shown.size(), 256);
    QCOMPARE(ToAnsi(shown), all);
    QCOMPARE(FromAnsi("\x80\x81\x9f\xe9"), QString::fromUtf8("\u20ac\u0081\u0178\u00e9"));
}

// A character outside the BMP takes two UTF-16 units but must give one question mark, not two.
// U+0080 is refused because byte 0x80 already means the euro sign, and writing it would read back
// as another character.
void TestTuneTable::ansiUnknownCharactersBecomeQuestionMarks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("CJK") << QString::fromUtf8("a\u4e2db") << QByteArray("a?b");
    QTest::newRow("outside the BMP is one character") << QString::fromUtf8("\U0001F3B5") << QByteArray("?");
    QTest::newRow("C1 code point the code page uses") << QString(QChar(0x80)) << QByteArray("?");
}

void TestTuneTable::ansiUnknownCharactersBecomeQuestionMarks()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToAnsi(text), bytes);
}

// No GUI application is needed, as item models belong to Qt Core. The moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestTuneTable)
#include "tst_tunetable.moc"
