// The tune file on standard C++: the byte rules of the format, the
// word-at-a-time line splitting against a plain byte-by-byte reading, and
// the POSIX reader of a whole file.

#include "files/tunetext.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
std::vector<std::string> linesOf(const QList<QByteArray> &lines)
{
    std::vector<std::string> out;
    for (const QByteArray &line : lines)
        out.emplace_back(line.constData(), size_t(line.size()));
    return out;
}

// The rules read one byte at a time, as plainly as they are written.
std::vector<std::string> plainLines(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            line += text[i];
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        lines.push_back(std::move(line));
        line.clear();
    }
    if (!text.empty() && text.back() != '\r' && text.back() != '\n')
        lines.push_back(std::move(line));
    return lines;
}

// Where splitting and counting must agree with the plain reading: every
// text of up to 10 bytes of "a", CR and LF (so every line end on each side
// of a word boundary), and longer texts of mostly short lines.
QList<std::string> texts()
{
    QList<std::string> all;
    const char alphabet[] = {'a', '\r', '\n'};
    for (int length = 0; length <= 10; ++length) {
        int count = 1;
        for (int i = 0; i < length; ++i)
            count *= 3;
        for (int n = 0; n < count; ++n) {
            std::string text;
            for (int i = 0, rest = n; i < length; ++i, rest /= 3)
                text += alphabet[rest % 3];
            all.append(text);
        }
    }
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int n = 0; n < 2000; ++n) {
        std::string text;
        const int length = int(next() % 200);
        for (int i = 0; i < length; ++i) {
            const std::uint32_t r = next() % 16;
            text += r == 0 ? '\r' : r == 1 ? '\n' : r == 2 ? char(0x80 + next() % 128) : char('0' + r);
        }
        all.append(text);
    }
    return all;
}
} // namespace

class TestTuneText : public QObject {
    Q_OBJECT

private slots:
    void byteRules_data();
    void byteRules();
    void wordAtATime();
    void readsWholeFile();
    void readErrors_data();
    void readErrors();
};

void TestTuneText::byteRules_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::newRow("CR LF") << QByteArray("100=4\r\n105=4\r\n") << QList<QByteArray>{"100=4", "105=4"};
    QTest::newRow("lone CR") << QByteArray("100=4\r105=4\r") << QList<QByteArray>{"100=4", "105=4"};
    QTest::newRow("lone LF") << QByteArray("100=4\n105=4\n") << QList<QByteArray>{"100=4", "105=4"};
    QTest::newRow("LF CR ends two") << QByteArray("a\n\rb") << QList<QByteArray>{"a", "", "b"};
    QTest::newRow("CR CR ends two") << QByteArray("a\r\rb") << QList<QByteArray>{"a", "", "b"};
    QTest::newRow("last line without a line end") << QByteArray("a\r\nb") << QList<QByteArray>{"a", "b"};
    QTest::newRow("line end at the very end") << QByteArray("a\r\n") << QList<QByteArray>{"a"};
    QTest::newRow("a line end alone") << QByteArray("\r\n") << QList<QByteArray>{""};
    QTest::newRow("empty") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("zero byte ends its line and the rest")
        << QByteArray("a\r\nb\0c\r\nd", 9) << QList<QByteArray>{"a", "b"};
    QTest::newRow("zero byte first") << QByteArray("\0a\r\n", 4) << QList<QByteArray>{};
    QTest::newRow("CR LF across a word boundary")
        << QByteArray("1234567\r\n89") << QList<QByteArray>{"1234567", "89"};
    QTest::newRow("bytes above 127 kept") << QByteArray("\xe9=\xff\r\n") << QList<QByteArray>{"\xe9=\xff"};
}

void TestTuneText::byteRules()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, lines);
    const std::string_view view(text.constData(), size_t(text.size()));
    QCOMPARE(TuneLines(view), linesOf(lines));
    QCOMPARE(CountTuneLines(TuneTextBody(view)), std::ptrdiff_t(lines.size()));
}

void TestTuneText::wordAtATime()
{
    for (const std::string &text : texts()) {
        const std::vector<std::string> expected = plainLines(text);
        if (TuneLines(text) != expected || CountTuneLines(TuneTextBody(text)) != std::ptrdiff_t(expected.size()))
            QFAIL(qPrintable("lines differ from the plain reading for "
                             + QByteArray::fromStdString(text).toPercentEncoding()));
    }
}

void TestTuneText::readsWholeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Every byte value, the zero byte included, comes back as it is.
    std::string bytes;
    for (int i = 0; i < 256 * 300; ++i)
        bytes += char(i % 256);
    const QString path = dir.filePath("all.RTN");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
    file.close();
    QCOMPARE(ReadTuneFileText(path.toStdString()), bytes);

    QFile empty(dir.filePath("empty.RTN"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QCOMPARE(ReadTuneFileText(empty.fileName().toStdString()), std::string());

    // A file that reports no size is read to its end.
    const std::string status = ReadTuneFileText("/proc/self/status");
    QVERIFY(status.starts_with("Name:"));
}

void TestTuneText::readErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << "missing.RTN";
    QTest::newRow("folder") << ".";
    // Opening a pipe would wait for a writer: it is refused unopened.
    QTest::newRow("named pipe") << "pipe";
    QTest::newRow("device") << "/dev/null";
}

void TestTuneText::readErrors()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600) == 0);
    const std::string path = (name.startsWith('/') ? name : dir.filePath(name)).toStdString();
    try {
        ReadTuneFileText(path);
        QFAIL("no error");
    } catch (const TuneFileError &e) {
        QCOMPARE(std::string(e.what()), "Cannot open file " + path);
    }
}

QTEST_GUILESS_MAIN(TestTuneText)
#include "tst_tunetext.moc"
