// The note and duration codes: every accepted text, the refusals and their
// boxes, and the one check of a tune that they wrap. No port is involved.

#include "tests/boxes.h"
#include "tests/tunelines.h"
#include "core/download.h"

#include <QTest>

namespace {
// The wording is spelled out here rather than taken from the core's constants, so that a changed
// message fails codes().
const QString NoteMessage = QStringLiteral("only 0-255 in increments of 5 can be used for notes");
const QString DurationMessage = QStringLiteral("Duration must be between 1 and 15 or 255");

// The values also go to CellRefusal() as its first argument, so Note = 0 and Duration = 1 must
// keep matching what that function takes there.
enum Converter { Note, Duration };
} // namespace

class TestCodes : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row as well as each plain test. BuildError is shared and stays set
    // after a refusal, so without this reset the first accepted row after a refused one would fail
    // its check for 0.
    void init() { BuildError = 0; }
    void codes_data();
    void codes();
    void refusalStaysUntilCleared();
    void checkOfATune_data();
    void checkOfATune();
};

void TestCodes::codes_data()
{
    QTest::addColumn<int>("converter");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("code"); // -1: refused

    // 0, 5, 10 up to 255 make 52 rows. 255 is itself a multiple of 5, so the number and the word
    // END give the same code.
    for (int value = 0; value <= 255; value += 5)
        QTest::addRow("note %d", value) << int(Note) << QByteArray::number(value) << value;
    for (const char *pause : {"PAUSE", "Pause", "pause", "pAuSe"})
        QTest::addRow("note %s is 0", pause) << int(Note) << QByteArray(pause) << 0;
    for (const char *end : {"END", "End", "end"})
        QTest::addRow("note %s is 255", end) << int(Note) << QByteArray(end) << 255;
    // From here on come texts a lenient number parser would take, such as "05", "+5" or " 5". They
    // are refused: a note has to be written exactly as QByteArray::number() writes it, or be one
    // of the two words.
    QTest::newRow("note: leading zero 05") << int(Note) << QByteArray("05") << -1;
    QTest::newRow("note: sign +5") << int(Note) << QByteArray("+5") << -1;
    QTest::newRow("note: negative -5") << int(Note) << QByteArray("-5") << -1;
    QTest::newRow("note: decimal 5.0") << int(Note) << QByteArray("5.0") << -1;
    QTest::newRow("note: not a multiple of 5: 3") << int(Note) << QByteArray("3") << -1;
    QTest::newRow("note: above the range: 256") << int(Note) << QByteArray("256") << -1;
    QTest::newRow("note: blank before 5") << int(Note) << QByteArray(" 5") << -1;
    QTest::newRow("note: blank after 5") << int(Note) << QByteArray("5 ") << -1;
    QTest::newRow("note: empty") << int(Note) << QByteArray() << -1;
    QTest::newRow("note: blank after END") << int(Note) << QByteArray("END ") << -1;
    // The hex escape stops before n, which is no hex digit, so the text is the three bytes 0xE9,
    // 'n', 'd'. Case folding must not turn the first one into E.
    QTest::newRow("note: accented letter is not upper-cased into a match") << int(Note) << QByteArray("\xe9nd") << -1;

    // 1 to 15 are accepted without a gap, then 255 alone; 0, 16 and 254 below probe the edges of
    // both.
    for (int value = 1; value <= 15; ++value)
        QTest::addRow("duration %d", value) << int(Duration) << QByteArray::number(value) << value;
    QTest::newRow("duration 255") << int(Duration) << QByteArray("255") << 255;
    QTest::newRow("duration: zero") << int(Duration) << QByteArray("0") << -1;
    QTest::newRow("duration: 16") << int(Duration) << QByteArray("16") << -1;
    QTest::newRow("duration: 254") << int(Duration) << QByteArray("254") << -1;
    QTest::newRow("duration: leading zero 01") << int(Duration) << QByteArray("01") << -1;
    QTest::newRow("duration: blank after 1") << int(Duration) << QByteArray("1 ") << -1;
    QTest::newRow("duration: end is no duration") << int(Duration) << QByteArray("end") << -1;
    QTest::newRow("duration: END is no duration") << int(Duration) << QByteArray("END") << -1;
    QTest::newRow("duration: empty") << int(Duration) << QByteArray() << -1;
}

void TestCodes::codes()
{
    QFETCH(int, converter);
    QFETCH(QByteArray, text);
    QFETCH(int, code);

    BoxRecorder feedback;
    const QByteArray before = text;
    const quint8 got = converter == Note ? NoteToCode(View(text), feedback) : DurationToCode(View(text), feedback);
    QCOMPARE(text, before);
    // An accepted text leaves no trace but its code: no error flag and no box.
    if (code >= 0) {
        QCOMPARE(int(got), code);
        QCOMPARE(BuildError, quint8(0));
        QVERIFY(feedback.boxes.isEmpty());
        return;
    }
    // A refusal also returns 0, which is the valid code of "0" and PAUSE. BuildError is therefore
    // what tells the two apart, and a caller has to look at it.
    QCOMPARE(int(got), 0);
    QCOMPARE(BuildError, quint8(1));
    // The box says what the one check says.
    QCOMPARE(FromStd(CellRefusal(converter, View(text))), feedback.boxes.value(0).text);
    // The value(0) above yields an empty box when the list is empty, so a missing box fails as a
    // comparison. This size check has to come before the indexing with [0] below.
    QCOMPARE(feedback.boxes.size(), 1);
    QCOMPARE(feedback.boxes[0].text, converter == Note ? NoteMessage : DurationMessage);
    QCOMPARE(feedback.boxes[0].caption, QStringLiteral("Error"));
    QCOMPARE(feedback.boxes[0].flags, Box::Ok);
    QVERIFY(feedback.statuses.isEmpty());
}

// The flag is sticky: "7" sets it, and the accepted "5" and "4" return their own codes but leave
// it at 1. A caller can thus convert a whole run of cells and look at the flag once at the end,
// provided it was cleared before.
void TestCodes::refusalStaysUntilCleared()
{
    BoxRecorder feedback;
    NoteToCode("7", feedback);
    QCOMPARE(BuildError, quint8(1));
    QCOMPARE(NoteToCode("5", feedback), quint8(5));
    QCOMPARE(DurationToCode("4", feedback), quint8(4));
    QCOMPARE(BuildError, quint8(1));
}

void TestCodes::checkOfATune_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QList<Refusal>>("refusals");
    // Counted from 1, like the rows in the refusals; 0 means no row is missing.
    QTest::addColumn<int>("missingRow");

    const QList<QByteArray> valid(FrameRows, "100=4");
    QTest::newRow("32 valid rows") << valid << QList<Refusal>() << 0;
    QTest::newRow("rows past the 32nd are not read") << valid + QList<QByteArray>{"7=0"} << QList<Refusal>() << 0;
    QList<QByteArray> bad = valid;
    // Index 1 is row 2: the note 7 is refused, the duration 4 is fine. Index 16 is row 17: an
    // empty note and the duration 16, so that row gives two refusals and the tune three.
    bad[1] = "7=4";
    bad[16] = "=16";
    QTest::newRow("every refused cell, in row order, the note first")
        << bad
        << QList<Refusal>{{2, NoteColumn, NoteRefusedMessage}, {17, NoteColumn, NoteRefusedMessage},
                          {17, DurationColumn, DurationRefusedMessage}}
        << 0;
    // "abc" has no '=', so both of its cells are refused. Three lines are given, which makes row 4
    // the first missing one.
    QTest::newRow("three rows: refusals before the first missing row")
        << QList<QByteArray>{"100=4", "abc", "5=5"} << QList<Refusal>{{2, NoteColumn, NoteRefusedMessage},
                                                                     {2, DurationColumn, DurationRefusedMessage}}
        << 4;
    // An empty tune is a case of its own: instead of naming row 1 as missing, the check treats the
    // 32 rows as present with empty cells, which gives 64 refusals.
    QList<Refusal> everyCell;
    for (int row = 1; row <= FrameRows; ++row)
        everyCell << Refusal{row, NoteColumn, NoteRefusedMessage} << Refusal{row, DurationColumn, DurationRefusedMessage};
    QTest::newRow("no lines: every cell reads empty") << QList<QByteArray>() << everyCell << 0;
}

void TestCodes::checkOfATune()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QList<Refusal>, refusals);
    QFETCH(int, missingRow);

    std::vector<std::string> tune;
    for (const QByteArray &line : lines)
        tune.push_back(line.toStdString());
    const TuneCheck check = CheckTune(tune);
    // Copied into a QList because the expected value is one; the order counts, not just the
    // content.
    QCOMPARE(QList<Refusal>(check.refusals.begin(), check.refusals.end()), refusals);
    QCOMPARE(check.missingRow, missingRow);
    // Either a refusal or a missing row alone is enough to fail the tune.
    QCOMPARE(check.passed(), refusals.isEmpty() && missingRow == 0);
}

// A QCoreApplication is enough here, so the test runs without a display. The moc file included
// below is needed because the Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(TestCodes)
#include "tst_codes.moc"
