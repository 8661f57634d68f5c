// The virtual device's frame reader, driven byte by byte without a terminal.

#include "tests/ptyport.h"
#include "tools/framereader.h"
#include "tools/report.h"
#include "core/codes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <termios.h>

using namespace std::chrono_literals;

namespace {
// What arrives in one read: bytes with their line settings, at a time in ms.
// No bytes: the reader is only told that nothing came up to that time.
struct Chunk {
    // Left implicit so that the rows below can write a chunk as a brace list: {good} is the whole
    // frame at 0 ms, {{}, 1000} is silence up to 1000 ms.
    Chunk(QByteArray bytes = {}, int ms = 0, LineSettings line = {}) : bytes(bytes), ms(ms), line(line) {}
    QByteArray bytes;
    int ms;
    // The default stands for the device's own line: rows that leave it out expect "frame OK",
    // while baud9600() changes just the rate and garbles the frame.
    LineSettings line;
};

DeviceClock::time_point at(int ms)
{
    // Times are counted from the clock's epoch and handed to the reader, so a pause of a second
    // costs the test no waiting.
    return DeviceClock::time_point{} + std::chrono::milliseconds(ms);
}

// 32 rows "100=4" unless changed: offset of a row's note is 13 + 2 (row - 1).
QByteArray goodFrame(quint8 firstNote = 100)
{
    QByteArray frame = ExpectedFrame();
    frame[FrameHeaderSize] = char(firstNote);
    return frame;
}

QByteArray withByte(QByteArray frame, int offset, quint8 value)
{
    // The frame came in by value, so the caller's copy keeps its byte and calls can be nested to
    // change several.
    frame[offset] = char(value);
    return frame;
}

LineSettings baud9600()
{
    LineSettings line;
    line.baud = 9600;
    return line;
}
} // namespace

// Makes Chunk known to Qt's meta-type system, through which the data table hands the chunks to
// QFETCH. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Chunk)

class TestDevice : public QObject {
    Q_OBJECT

private slots:
    void reader_data();
    void reader();
    void lineSettings_data();
    void lineSettings();
    void frameJson();
};

// Each row pairs the chunks to play with the verdicts expected in order. The offsets follow from
// the layout: 13 header bytes, 32 rows of note and duration, one closing byte, 13 + 64 + 1 = 78.
// Row r has its note at 13 + 2 (r - 1) and its duration one byte later.
void TestDevice::reader_data()
{
    QTest::addColumn<QList<Chunk>>("chunks");
    QTest::addColumn<QStringList>("verdicts");

    const QByteArray good = goodFrame();
    const QString ok = "frame OK";

    QTest::addRow("one good frame") << QList<Chunk>{{good}} << QStringList{ok};
    // The explicit length 3 keeps the zero byte; taken as a plain C string the noise would be two
    // bytes long.
    QTest::addRow("noise before the header")
        << QList<Chunk>{{QByteArray("xy\0", 3) + good}} << QStringList{"noise: 3 bytes outside a frame", ok};
    // "PIC_" matches the header until 'P' comes where 'T' is due. The reader must give up those
    // four bytes yet still see that this 'P' starts the real header.
    QTest::addRow("a false start of the header is noise")
        << QList<Chunk>{{"PIC_" + good}} << QStringList{"noise: 4 bytes outside a frame", ok};
    // Both cuts, after bytes 5 and 9, fall inside the 13-byte header, so a match has to survive
    // from one call to the next.
    QTest::addRow("header split across reads")
        << QList<Chunk>{{good.left(5), 0}, {good.mid(5, 4), 3}, {good.mid(9), 900}} << QStringList{ok};
    // 255 is a multiple of 5 and so a valid note code, which makes the second frame differ from
    // the first and still pass.
    QTest::addRow("two frames back to back")
        << QList<Chunk>{{good + goodFrame(255)}} << QStringList{ok, ok};
    QTest::addRow("a pause of one second keeps the frame")
        << QList<Chunk>{{good.left(40), 0}, {good.mid(40), 1000}} << QStringList{ok};
    QTest::addRow("frame cut short, reported after a second")
        << QList<Chunk>{{good.left(40), 0}, {{}, 1000}, {{}, 1001}}
        << QStringList{"incomplete: 40 of 78 bytes"};
    // No idle() call comes between the two reads: feed() itself has to notice the 1500 ms gap and
    // close the old frame before it takes the new bytes.
    QTest::addRow("frame cut short, the next one starts afresh")
        << QList<Chunk>{{good.left(40), 0}, {good, 1500}} << QStringList{"incomplete: 40 of 78 bytes", ok};
    // The pause splits the header itself. The remaining 78 - 3 = 75 bytes hold no full header, so
    // they count as noise and not as a frame.
    QTest::addRow("header cut short")
        << QList<Chunk>{{good.left(3), 0}, {good.mid(3), 1200}}
        << QStringList{"incomplete: 3 of 78 bytes", "noise: 75 bytes outside a frame"};
    // Offset 13 + 2 * 2 = 17 is the note of row 3.
    QTest::addRow("bad note code")
        << QList<Chunk>{{withByte(good, 13 + 2 * 2, 7)}}
        << QStringList{"row 3: note code 7 is no note (not a multiple of 5)"};
    QTest::addRow("bad duration code 0")
        << QList<Chunk>{{withByte(good, 14, 0)}}
        << QStringList{"row 1: duration code 0 is no duration (not 1 to 15 or 255)"};
    // Offset 76 = 14 + 2 * 31 is the last duration, right before the closing byte, and 16 is the
    // first value past the allowed 1 to 15.
    QTest::addRow("bad duration code 16 in the last row")
        << QList<Chunk>{{withByte(good, 76, 16)}}
        << QStringList{"row 32: duration code 16 is no duration (not 1 to 15 or 255)"};
    // Offset 20 is the duration of row 4 and 17 the note of row 3. The verdict goes by position in
    // the frame, not by the order of the changes here.
    QTest::addRow("the first bad row is named")
        << QList<Chunk>{{withByte(withByte(good, 20, 0), 17, 3)}}
        << QStringList{"row 3: note code 3 is no note (not a multiple of 5)"};
    QTest::addRow("last byte is not 0x00")
        << QList<Chunk>{{withByte(good, 77, 0x50)}} << QStringList{"last byte is 0x50, not 0x00"};
    // The bytes themselves are all correct; the line settings of a single one, at offset 30,
    // decide the verdict for the whole frame, and the verdict names those settings.
    QTest::addRow("one byte at another baud rate garbles its frame")
        << QList<Chunk>{{good.left(30), 0}, {good.mid(30, 1), 1, baud9600()}, {good.mid(31), 2}}
        << QStringList{"garbled (line set to 9600 baud, 8N1)"};
    QTest::addRow("garbled noise leaves the next frame alone")
        << QList<Chunk>{{"zz", 0, baud9600()}, {good, 1}} << QStringList{"noise: 2 bytes outside a frame", ok};

    // A download cut off and the next one at once: a header inside a frame
    // ends it. In one read, and one byte per read as a real line gives them.
    const auto bothWays = [](const char *name, const QByteArray &bytes, const QStringList &verdicts) {
        // addRow() takes a printf format, so the name goes in as an argument and a percent sign in
        // it would do no harm.
        QTest::addRow("%s", name) << QList<Chunk>{{bytes}} << verdicts;
        QList<Chunk> single;
        // Each chunk keeps the default time of 0 ms, so no pause can end a frame here: the bytes
        // alone must lead to the same verdicts as the single read.
        for (char byte : bytes)
            single.append(Chunk(QByteArray(1, byte)));
        QTest::addRow("%s, byte by byte", name) << single << verdicts;
    };
    bothWays("cut frame, then a new one at once", good.left(40) + good, {"incomplete: 40 of 78 bytes", ok});
    bothWays("cut right after the header", good.left(13) + good, {"incomplete: 13 of 78 bytes", ok});
    // "PIC_T" looks like a new header until the next 'P' breaks the match. Those five bytes then
    // belong to the cut frame: 40 + 5 = 45.
    bothWays("cut frame ending in the header's first bytes, then a new one", good.left(40) + "PIC_T" + good,
             {"incomplete: 45 of 78 bytes", ok});
    // The new header fills offsets 70 to 82. At 78 bytes the reader has seen just eight of its
    // bytes, so it cannot yet call the old frame whole.
    bothWays("new header across the cut frame's 78th byte", good.left(70) + good, {"incomplete: 70 of 78 bytes", ok});
    bothWays("new header from the cut frame's 78th byte", good.left(77) + good, {"incomplete: 77 of 78 bytes", ok});
    bothWays("two cuts in a row", good.left(20) + good.left(50) + good,
             {"incomplete: 20 of 78 bytes", "incomplete: 50 of 78 bytes", ok});
    // The counterpart to the row above: the 78th byte is again a 'P', but another 'P' follows
    // instead of 'I', so it was the frame's own last byte.
    bothWays("whole frame ending in 'P', then a frame", withByte(good, 77, 'P') + good,
             {"last byte is 0x50, not 0x00", ok});
    // The last three bytes of the frame are 'P', 'I' and 'C'. 'P' is 80, a valid note for row 32;
    // 'I' is 73, no valid duration. The 'x' after them rules out a header, which leaves "xyz" as
    // noise.
    bothWays("whole frame ending in \"PIC\", then noise", good.left(75) + "PICxyz",
             {"row 32: duration code 73 is no duration (not 1 to 15 or 255)", "noise: 3 bytes outside a frame"});
    // The closing 'P' could open another header and no byte follows to settle it, so the frame
    // must come out without one.
    QTest::addRow("whole frame ending in 'P', reported once the line is quiet")
        << QList<Chunk>{{withByte(good, 77, 'P'), 0}, {{}, 1001}} << QStringList{"last byte is 0x50, not 0x00"};
}

void TestDevice::reader()
{
    QFETCH(QList<Chunk>, chunks);
    QFETCH(QStringList, verdicts);

    FrameReader reader;
    QList<Reading> readings;
    QByteArray sent;
    for (const Chunk &chunk : chunks) {
        // Both calls return the readings completed so far, often none; what is still open stays in
        // the reader for the next call.
        readings += chunk.bytes.isEmpty() ? reader.idle(at(chunk.ms)) : reader.feed(chunk.bytes, chunk.line, at(chunk.ms));
        sent += chunk.bytes;
    }
    // Brings out what the reader still holds when the input ends, such as noise that no header
    // followed. Without it the byte count below would not add up.
    readings += reader.finish();

    QStringList got;
    QByteArray received;
    for (const Reading &r : readings) {
        got << r.verdict;
        received += r.bytes;
        QCOMPARE(r.ok, r.verdict == "frame OK");
        // Holds in both directions: a frame with a bad row or a garbled line is still of kind
        // Frame, while noise and cut frames must not be.
        QCOMPARE(r.kind == Reading::Frame, r.bytes.size() == FrameSize && r.bytes.startsWith(FrameHeader.data()));
        // --json tells the same.
        const QJsonObject json = QJsonDocument::fromJson(ReadingJson(r)).object();
        QCOMPARE(json["kind"].toString(), r.verdict.startsWith("incomplete") ? "incomplete"
                                          : r.verdict.startsWith("noise")    ? "noise"
                                                                             : "frame");
        QCOMPARE(json["size"].toInt(), r.bytes.size());
    }
    QCOMPARE(got, verdicts);
    // Every byte is in exactly one reading, in the order it came.
    QCOMPARE(received, sent);
    // With nothing held after finish(), there must be no time left at which the reader wants to be
    // called again.
    QVERIFY(!reader.deadline());
}

void TestDevice::lineSettings_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<uint>("size");
    QTest::addColumn<uint>("cflagOn");
    QTest::addColumn<uint>("iflagOn");
    QTest::addColumn<bool>("opost");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("deviceLine");

    // The one row that is the device's line; every row after it departs from these settings and
    // must be refused.
    QTest::addRow("raw 2400 8N1") << int(B2400) << uint(CS8) << 0u << 0u << false << "2400 baud, 8N1" << true;
    QTest::addRow("9600 baud") << int(B9600) << uint(CS8) << 0u << 0u << false << "9600 baud, 8N1" << false;
    QTest::addRow("two stop bits") << int(B2400) << uint(CS8) << uint(CSTOPB) << 0u << false << "2400 baud, 8N2"
                                   << false;
    // PARENB turns parity on and PARODD makes it odd; the next row sets PARENB alone and gets even
    // parity.
    QTest::addRow("7 bits, odd parity") << int(B2400) << uint(CS7) << uint(PARENB | PARODD) << 0u << false
                                        << "2400 baud, 7O1" << false;
    QTest::addRow("even parity") << int(B2400) << uint(CS8) << uint(PARENB) << 0u << false << "2400 baud, 8E1"
                                 << false;
    QTest::addRow("RTS/CTS") << int(B2400) << uint(CS8) << uint(CRTSCTS) << 0u << false
                             << "2400 baud, 8N1, RTS/CTS flow control" << false;
    QTest::addRow("XON/XOFF") << int(B2400) << uint(CS8) << 0u << uint(IXOFF) << false
                              << "2400 baud, 8N1, XON/XOFF flow control" << false;
    QTest::addRow("output processing") << int(B2400) << uint(CS8) << 0u << 0u << true
                                       << "2400 baud, 8N1, output processing" << false;
}

void TestDevice::lineSettings()
{
    QFETCH(int, speed);
    QFETCH(uint, size);
    QFETCH(uint, cflagOn);
    QFETCH(uint, iflagOn);
    QFETCH(bool, opost);
    QFETCH(QString, text);
    QFETCH(bool, deviceLine);

    termios t{};
    // Has to come before the flags of the row are set, as it clears parity and output processing
    // and sets 8 bits.
    cfmakeraw(&t);
    cfsetospeed(&t, speed_t(speed));
    cfsetispeed(&t, speed_t(speed));
    // The size bits are cleared first because CS7 or-ed onto the CS8 from cfmakeraw() would still
    // read as 8 bits on Linux.
    t.c_cflag = (t.c_cflag & ~CSIZE) | size | cflagOn;
    t.c_iflag |= iflagOn;
    if (opost)
        t.c_oflag |= OPOST;
    const LineSettings line = LineSettingsOf(t);
    QCOMPARE(line.text(), text);
    QCOMPARE(line.isDeviceLine(), deviceLine);
}

void TestDevice::frameJson()
{
    // Codes with two texts, and one no text gives.
    QByteArray frame = withByte(withByte(goodFrame(0), 14, 255), 15, 255);
    frame[17] = 7;
    FrameReader reader;
    const QList<Reading> readings = reader.feed(frame, {}, at(0));
    // The frame is out without finish(), as its closing 0x00 cannot start a header. The count is
    // checked first because readings[0] is used from here on.
    QCOMPARE(readings.size(), 1);

    const QJsonObject json = QJsonDocument::fromJson(ReadingJson(readings[0])).object();
    QCOMPARE(json["kind"].toString(), "frame");
    QCOMPARE(json["size"].toInt(), FrameSize);
    QCOMPARE(QByteArray::fromHex(json["bytes"].toString().toLatin1()), frame);
    QCOMPARE(json["ok"].toBool(), false);
    QCOMPARE(json["verdict"].toString(), "row 3: note code 7 is no note (not a multiple of 5)");
    const QJsonArray rows = json["rows"].toArray();
    QCOMPARE(rows.size(), FrameRows);
    QCOMPARE(rows[0]["note"].toInt(), 0);
    QCOMPARE(rows[0]["noteText"].toArray(), QJsonArray({"0", "PAUSE"}));
    // As a duration 255 has one text, while as a note it also reads "END".
    QCOMPARE(rows[0]["durationText"].toArray(), QJsonArray({"255"}));
    QCOMPARE(rows[1]["noteText"].toArray(), QJsonArray({"255", "END"}));
    QCOMPARE(rows[2]["row"].toInt(), 3);
    // A code without a text gives an empty array here and a "?" in the text report.
    QCOMPARE(rows[2]["noteText"].toArray(), QJsonArray());

    const QString text = ReadingText(readings[0]);
    QVERIFY2(text.contains("  1     0       255  0, PAUSE    255\n"), qPrintable(text));
    QVERIFY2(text.contains("  3     7         4  ?           4\n"), qPrintable(text));
    QVERIFY(text.endsWith("row 3: note code 7 is no note (not a multiple of 5)\n"));

    // The span runs from the frame's own first byte, not from noise before
    // it, to its last byte; bytes that come after it are not counted.
    const QByteArray good = goodFrame();
    FrameReader paced;
    // The frame starts at 100 ms and ends at 425 ms, so the span is 325; counting up to the "z" at
    // 900 would give 800. The three readings are "xy", the frame and "z".
    QList<Reading> got = paced.feed("xy" + good.left(40), {}, at(100));
    got += paced.feed(good.mid(40), {}, at(425));
    got += paced.feed("z", {}, at(900));
    got += paced.finish();
    QCOMPARE(got.size(), 3);
    QCOMPARE(got[1].kind, Reading::Frame);
    QCOMPARE(QJsonDocument::fromJson(ReadingJson(got[1])).object()["spanMs"].toDouble(), 325.0);
}

QTEST_GUILESS_MAIN(TestDevice)
#include "tst_device.moc"
