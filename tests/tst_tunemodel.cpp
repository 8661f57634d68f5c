// The grid's model over the core's tune table: what views see of its rows
// and cells, and that every change of the table reaches them consistently.
// The table's own rules are tested without Qt (core_tunetable, core_editor).

#include "app/cellmarks.h"
#include "text/encoding.h"
#include "app/tunemodel.h"
#include "tests/tunelines.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class TestTuneTable : public QObject {
    Q_OBJECT

private slots:
    void titleRow();
    void refusedEditThroughTheModel();
    void longCells_data();
    void longCells();
    void batchesNestAndRefreshOnce();
    void singleChangesSignalTheirRows();
    void listOperationsKeepTheModelConsistent();
    void resetGivesTheStartingTable_data();
    void resetGivesTheStartingTable();
    void soundsColumnShowsWhatEachRowPlays();
};

void TestTuneTable::titleRow()
{
    TuneEditor editor;
    TuneModel model(editor);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Note"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Duration"));
    QCOMPARE(model.headerData(4, Qt::Vertical).toInt(), 5);
}

void TestTuneTable::refusedEditThroughTheModel()
{
    TuneEditor editor;
    TuneModel model(editor);
    editor.table().assign(Std({"5=1"}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy refused(&model, &TuneModel::refused);
    // Through the model interface the refusal is a plain false and a signal, never a throw.
    QVERIFY(!model.setData(model.index(0, TuneTable::Note), QStringLiteral("a=b")));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.at(0).at(0).value<TuneError>().message, std::string("Key may not contain equals sign (\"=\")"));
    QCOMPARE(changed.count(), 0);
    QVERIFY(model.setData(model.index(0, TuneTable::Duration), QStringLiteral("€")));
    QCOMPARE(LinesOf(editor.table().lines()), Lines{"5=\x80"});
    QCOMPARE(editor.history().undoName(), std::string("Edit Cell"));
    // Deleting the blank row of an empty table is refused with the list index error.
    editor.table().clear();
    QVERIFY(!model.removeRows(0, 1));
    QCOMPARE(refused.count(), 2);
    QCOMPARE(refused.at(1).at(0).value<TuneError>().message, std::string("List index out of bounds (0)"));
}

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
    TuneEditor editor;
    TuneTable &table = editor.table();
    TuneModel model(editor);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    table.assign(Std({"1=1", line}));

    for (int column : {int(TuneTable::Note), int(TuneTable::Duration)}) {
        const QModelIndex index = model.index(1, column);
        const QByteArray whole = Bytes(table.CellText(column, 2));
        const QString shown = index.data(Qt::DisplayRole).toString();
        if (column != longColumn) {
            QCOMPARE(shown, QString::fromStdU16String(ShownTuneBytes(whole.toStdString())));
            QVERIFY(index.flags().testFlag(Qt::ItemIsEditable));
            QCOMPARE(index.data(Qt::ToolTipRole), QVariant());
            continue;
        }
        QVERIFY(whole.size() > TuneTable::LongCellLength);
        QCOMPARE(shown, QString::fromStdU16String(ShownTuneBytes(whole.first(TuneTable::LongCellLength).toStdString())) + QChar(0x2026));
        QVERIFY(!index.flags().testFlag(Qt::ItemIsEditable));
        // Why it is read-only.
        QVERIFY(index.data(Qt::ToolTipRole).toString().contains(QString::number(whole.size())));
        QCOMPARE(index.data(Qt::EditRole).toString().size(), whole.size());
        QVERIFY(!model.setData(index, shown));
    }
    QCOMPARE(LinesOf(table.lines()), (Lines{"1=1", line}));

    // Writing the short cell of the line keeps the long one whole.
    if (longColumn >= 0) {
        const int other = longColumn == TuneTable::Note ? TuneTable::Duration : TuneTable::Note;
        table.SetCellText(other, 2, "7");
        const std::string_view bytes(line.constData(), size_t(line.size()));
        QCOMPARE(Bytes(table.CellText(longColumn, 2)),
                 Bytes(longColumn == TuneTable::Note ? NoteOf(bytes) : DurationOf(bytes)));
    }
}

void TestTuneTable::batchesNestAndRefreshOnce()
{
    TuneEditor editor;
    TuneTable &table = editor.table();
    TuneModel model(editor);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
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
    QCOMPARE(LinesOf(table.lines()), Lines{"c=3"});
    QVERIFY(!table.inUpdate());

    // A throw inside a batch still ends it.
    try {
        TuneTableUpdate batch(table);
        table.line(7);
    } catch (const TuneException &) {
    }
    QVERIFY(!table.inUpdate());
    QCOMPARE(resets.count(), 2);
}

void TestTuneTable::singleChangesSignalTheirRows()
{
    TuneEditor editor;
    TuneModel model(editor);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    editor.table().SetCellText(1, 3, "4");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2);
    QCOMPARE(model.index(2, 1).data().toString(), QStringLiteral("4"));
}

void TestTuneTable::listOperationsKeepTheModelConsistent()
{
    TuneEditor editor;
    TuneTable &table = editor.table();
    TuneModel model(editor);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    table.append("x=1");
    table.remove(0);
    table.remove(0);
    table.clear();
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(!model.index(0, 0).data(TuneModel::IsLineRole).toBool());
    table.append("a=1"); // the blank row becomes line 0
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(model.index(0, 0).data(TuneModel::IsLineRole).toBool());
    table.append("b=2");
    QCOMPARE(model.rowCount(), 2);
    table.insert(1, "c=3");
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("c"));
    table.remove(2);
    table.remove(1);
    table.remove(0); // back to the blank row
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 0).data().toString(), QString());
    table.SetCellText(0, 1, "5");
    table.assign(Std(Lines(40, "1=1")));
    QCOMPARE(model.rowCount(), 40);
    // The editor's changes and their undo reach the views the same way.
    QVERIFY(model.removeRows(3, 2));
    editor.undo();
    editor.redo();
    editor.newTune();
    editor.undo();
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

void TestTuneTable::resetGivesTheStartingTable()
{
    QFETCH(int, linesBefore);
    TuneEditor editor;
    TuneModel model(editor);
    editor.table().assign(Std(Lines(linesBefore, "7=3")));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    editor.table().reset();
    QCOMPARE(LinesOf(editor.table().lines()), Lines(32, "0=0"));
    QCOMPARE(resets.count(), 1);
}

void TestTuneTable::soundsColumnShowsWhatEachRowPlays()
{
    TuneEditor editor;
    TuneModel model(editor);
    TuneMarks marks;
    marks.setSourceModel(&model);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester marksTester(&marks, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const int sounds = TuneModel::SoundsColumn;
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(sounds, Qt::Horizontal).toString(), QStringLiteral("Sounds"));

    Lines lines = {"65=4", "pause=2", "END=1", "66=4", "110=0", "250=255"};
    while (lines.size() < 33)
        lines.push_back("5=1");
    editor.table().assign(Std(lines));
    const auto shown = [&](int row) { return model.index(row, sounds).data().toString(); };
    QCOMPARE(shown(0), QStringLiteral("C4 · 500 ms"));
    QCOMPARE(shown(1), QStringLiteral("rest · 250 ms"));
    QCOMPARE(shown(2), QStringLiteral("end"));
    QCOMPARE(shown(3), QString()); // a refused note: its own red mark tells why
    QCOMPARE(shown(4), QString());
    QCOMPARE(shown(5), QStringLiteral("C#7 · 31875 ms"));
    QCOMPARE(shown(32), QStringLiteral("C3 · 125 ms"));
    // Marks: the refused cell keeps its red, the Sounds cell has none; past 32 all is grey.
    QVERIFY(marks.index(3, TuneTable::Note).data(Qt::ForegroundRole).isValid());
    QVERIFY(!marks.index(3, sounds).data(Qt::ForegroundRole).isValid());
    QCOMPARE(marks.index(32, sounds).data(Qt::ForegroundRole).value<QBrush>().color(), marks.notSentColour());

    // It takes no input, and an edit of the row tells it anew.
    QVERIFY(!(model.flags(model.index(0, sounds)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, sounds), QStringLiteral("D4 · 500 ms")));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(model.index(0, TuneTable::Note), QStringLiteral("70")));
    QCOMPARE(changed.count(), 1);
    QVERIFY(changed.at(0).at(1).toModelIndex().column() >= sounds);
    QCOMPARE(shown(0), QStringLiteral("C#4 · 500 ms"));
    // Only the table's lines are the tune: nothing of the column is kept.
    QCOMPARE(LinesOf(editor.table().lines()).front(), QByteArray("70=4"));
    editor.table().clear();
    QCOMPARE(shown(0), QString());
}

QTEST_GUILESS_MAIN(TestTuneTable)
#include "tst_tunemodel.moc"
