/*
 * Round-trips tune files through the loader and saver and compares raw bytes on both sides: a test
 * writes a file directly, loads it into a TuneTable, saves the table and reads the result back
 * without the code under test. Failure tests expect a TuneException of a given kind and text, then
 * check that the table, the old file and the folder's listing are unchanged. Slots ending in _data
 * supply the rows for the slot of the same name. The shared state is a temporary folder that
 * init() replaces before each run. Tests that limit the process or might hang do their work in a
 * ForkedChild, which hands back a short text to compare.
 */
#include "tests/children.h"
#include "tests/tunelines.h"
#include "app/services.h"
#include "files/tunefile.h"
#include "core/tunetable.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using Lines = QList<QByteArray>;

// The file road as the window calls it, with paths as the dialog gives them.
static LineStore LoadTuneFile(const QString &fileName) { return ReadTuneFile(FilePathOf(fileName)).lines; }
// FilePathOf turns the QString into the UTF-8 string the library takes, so the inner call picks
// the library's overload and not this one again.
static void SaveTuneFile(const LineStore &lines, const QString &fileName) { SaveTuneFile(lines, FilePathOf(fileName)); }
// Inside errors() a fetched column of the same name hides this function, so the call there is
// written ::message.
static QString message(const TuneException &e) { return QString::fromStdString(e.error().message); }

// Several tests compare the whole listing of the folder, so a test may leave nothing in it for
// another to find; that is why each run needs a folder of its own.
class TestTuneFile : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each of its data rows.
    void init();
    void loadAndSaveBytes_data();
    void loadAndSaveBytes();
    void everyByteValueSurvivesInsideALine();
    void editedLinesSaveInPlace();
    void saveReplacesLongerFileWithoutTrace();
    void errors_data();
    void errors();
    void shortReadKeepsTable();
    void failedWriteKeepsOldFileWhole();
    void saveKeepsPermissionBits_data();
    void saveKeepsPermissionBits();
    void loadRefusedForWantOfMemory_data();
    void loadRefusedForWantOfMemory();
    void filesWithoutASizeAreReadToTheEnd_data();
    void filesWithoutASizeAreReadToTheEnd();
    void pipeSwappedInIsRefusedWithoutWaiting();
    void namesStandingForNoFileAreRefused_data();
    void namesStandingForNoFileAreRefused();
    void saveThroughSymlinkWritesTargetAndKeepsLink();
    void linksInSharedFoldersFollowedAsTheKernelWould_data();
    void linksInSharedFoldersFollowedAsTheKernelWould();
    void anyDialogPathWorks_data();
    void anyDialogPathWorks();

private:
    // Only builds the name inside the temporary folder; nothing is created, so it serves for
    // missing files too.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    static void writeBytes(const QString &fileName, const QByteArray &bytes);
    static QByteArray readBytes(const QString &fileName);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTuneFile::init()
{
    // The new folder exists before the assignment destroys the old QTemporaryDir, which removes
    // its folder and whatever the last run left there.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// A failed check in here returns from this helper alone: the test is marked as failed, but its
// next statement still runs.
void TestTuneFile::writeBytes(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives a marker text instead of empty bytes. Otherwise a missing
// file would pass where an empty one is expected, as in the row for the empty file.
QByteArray TestTuneFile::readBytes(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot read " + QFile::encodeName(fileName) + ">";
    return file.readAll();
}

static QByteArray repeated(const QByteArray &piece, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

static Lines numberedLines(int count)
{
    Lines lines;
    for (int i = 0; i < count; ++i)
        lines << QByteArray::number(i * 5 % 256) + '=' + QByteArray::number(i % 15 + 1);
    return lines;
}

// The form a save writes: CR LF behind every line, the last one included. No lines at all give no
// bytes.
static QByteArray crlfText(const Lines &lines)
{
    QByteArray out;
    for (const QByteArray &line : lines)
        out += line + "\r\n";
    return out;
}

void TestTuneFile::loadAndSaveBytes_data()
{
    // The bytes put on disk, the lines the table must then hold, and the bytes a save of that
    // table must write. The first and the last differ wherever a load accepts a form that a save
    // does not keep.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QByteArray>("saved");

    const QByteArray starting = repeated("0=0\r\n", 32);
    QCOMPARE(starting.size(), 160);
    QTest::newRow("starting table, 160 bytes") << starting << Lines(32, "0=0") << starting;
    QTest::newRow("last line without line end counts")
        << QByteArray("C=4\r\nD=8") << Lines{"C=4", "D=8"} << QByteArray("C=4\r\nD=8\r\n");
    QTest::newRow("one CR LF at the end adds no row") << QByteArray("C=4\r\n") << Lines{"C=4"} << QByteArray("C=4\r\n");
    QTest::newRow("two CR LF at the end add one empty row")
        << QByteArray("C=4\r\n\r\n") << Lines{"C=4", ""} << QByteArray("C=4\r\n\r\n");
    QTest::newRow("lone LF ends a line") << QByteArray("C=4\nD=8\n") << Lines{"C=4", "D=8"} << QByteArray("C=4\r\nD=8\r\n");
    QTest::newRow("lone CR ends a line") << QByteArray("C=4\rD=8\r") << Lines{"C=4", "D=8"} << QByteArray("C=4\r\nD=8\r\n");
    // Only CR directly followed by LF is one line end. In the order LF CR each ends a line, which
    // leaves an empty line between "C=4" and "D=8".
    QTest::newRow("LF CR ends two lines") << QByteArray("C=4\n\rD=8") << Lines{"C=4", "", "D=8"}
                                          << QByteArray("C=4\r\n\r\nD=8\r\n");
    QTest::newRow("CR CR ends two lines") << QByteArray("C=4\r\rD=8") << Lines{"C=4", "", "D=8"}
                                          << QByteArray("C=4\r\n\r\nD=8\r\n");
    QTest::newRow("mixed line ends") << QByteArray("a\r\nb\nc\rd") << Lines{"a", "b", "c", "d"}
                                     << QByteArray("a\r\nb\r\nc\r\nd\r\n");
    // The table then holds no lines, yet it still shows one row; the check of rowCount() in the
    // test allows for this.
    QTest::newRow("empty file empties the table") << QByteArray() << Lines{} << QByteArray();
    QTest::newRow("only CR LF gives one empty row") << QByteArray("\r\n") << Lines{""} << QByteArray("\r\n");
    // The length is passed because a QByteArray made from the literal alone would stop at the zero
    // byte. The load keeps "D=", what came before the zero, and drops the rest, so the line E=2 is
    // gone from the saved file as well.
    QTest::newRow("zero byte ends its line and the file")
        << QByteArray("C=4\r\nD=\0" "8\r\nE=2\r\n", 15) << Lines{"C=4", "D="} << QByteArray("C=4\r\nD=\r\n");
    QTest::newRow("zero byte first gives no row") << QByteArray("\0C=4\r\n", 6) << Lines{} << QByteArray();
    // Nothing stands between the line end and the zero byte, so no empty third line is added,
    // unlike the row with two CR LF.
    QTest::newRow("zero byte right after a line end")
        << QByteArray("C=4\r\n\0D=8", 9) << Lines{"C=4"} << QByteArray("C=4\r\n");
    QTest::newRow("5 lines") << crlfText(numberedLines(5)) << numberedLines(5) << crlfText(numberedLines(5));
    QTest::newRow("40 lines") << crlfText(numberedLines(40)) << numberedLines(40) << crlfText(numberedLines(40));
    QTest::newRow("line without = and spaces kept as they are")
        << QByteArray("abc\r\n C = 4 \t\r\n==\r\n") << Lines{"abc", " C = 4 \t", "=="}
        << QByteArray("abc\r\n C = 4 \t\r\n==\r\n");
}

void TestTuneFile::loadAndSaveBytes()
{
    QFETCH(QByteArray, file);
    QFETCH(Lines, lines);
    QFETCH(QByteArray, saved);

    writeBytes(path("in.RTN"), file);
    TuneTable table;
    // What a grid hears of the table's changes.
    struct Heard final : TuneObserver {
        // Resets are counted apart from changes to single rows. The calls announcing a change are
        // not counted, since each has a partner that reports it done.
        int resets = 0;
        int others = 0;
        void rowAboutToBeRemoved(std::ptrdiff_t) override {}
        void rowRemoved(std::ptrdiff_t) override { ++others; }
        void rowAboutToBeInserted(std::ptrdiff_t) override {}
        void rowInserted(std::ptrdiff_t) override { ++others; }
        void aboutToReset() override {}
        void resetDone() override { ++resets; }
        void rowChanged(std::ptrdiff_t) override { ++others; }
    } heard;
    table.addObserver(&heard);

    // The observer is added before this load, so the counts below cover exactly this one assign().
    table.assign(LoadTuneFile(path("in.RTN")));
    QCOMPARE(LinesOf(table.lines()), lines);
    // One batch change: the grid follows once, nothing per line.
    QCOMPARE(heard.resets, 1);
    QCOMPARE(heard.others, 0);
    // An empty file gives 0 lines but a row count of 1; otherwise the two numbers agree.
    QCOMPARE(int(table.rowCount()), qMax(1, int(lines.size())));

    SaveTuneFile(table.lines(), path("out.RTN"));
    QCOMPARE(readBytes(path("out.RTN")), saved);

    // The canonical form loads to the same table.
    TuneTable again;
    // Loading the saved bytes must give the original lines again, even where the first file had
    // other line ends or stopped at a zero byte.
    again.assign(LoadTuneFile(path("out.RTN")));
    QCOMPARE(LinesOf(again.lines()), lines);
}

void TestTuneFile::everyByteValueSurvivesInsideALine()
{
    QByteArray all;
    // Starts at 1 because a zero byte ends the file, and leaves out CR and LF because they end a
    // line. That leaves 253 values which must pass through unchanged.
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            all += char(b);
    }
    TuneTable table;
    // Every byte once inside one line, and each one alone on its own line.
    Lines lines{"x" + all + "y"};
    // A byte alone on its line would show trimming or special treatment at a line's start or end,
    // which the long line hides behind its x and y.
    for (char c : all)
        lines << QByteArray(1, c);
    table.assign(Std(lines));
    SaveTuneFile(table.lines(), path("bytes.RTN"));
    QCOMPARE(readBytes(path("bytes.RTN")), crlfText(lines));

    TuneTable loaded;
    loaded.assign(LoadTuneFile(path("bytes.RTN")));
    QCOMPARE(LinesOf(loaded.lines()), lines);
}

// Edited, removed and added lines sit beside the ones read from the file;
// a save writes them all in order.
void TestTuneFile::editedLinesSaveInPlace()
{
    // Three kinds of line end and none behind the last line: the table gets C=4, D=8, E=16 and F.
    writeBytes(path("t.RTN"), "C=4\r\nD=8\nE=16\rF");
    TuneTable table;
    table.assign(LoadTuneFile(path("t.RTN")));
    // SetCellText counts rows from 1, so this turns C=4 into G#=4. remove() and setLine() count
    // from 0: remove(2) takes out E=16, the appended A=2 lands at index 3, and setLine(3) turns it
    // into B=1.
    table.SetCellText(TuneTable::Note, 1, "G#");
    table.remove(2);
    table.append("A=2");
    table.setLine(3, "B=1");
    SaveTuneFile(table.lines(), path("t.RTN"));
    QCOMPARE(readBytes(path("t.RTN")), QByteArray("G#=4\r\nD=8\r\nF\r\nB=1\r\n"));
}

void TestTuneFile::saveReplacesLongerFileWithoutTrace()
{
    // 900 bytes are replaced by 5, so any old bytes left behind the new end would show.
    writeBytes(path("old.RTN"), repeated("255=255\r\n", 100));
    TuneTable table;
    table.assign({"C=4"});
    SaveTuneFile(table.lines(), path("old.RTN"));
    QCOMPARE(readBytes(path("old.RTN")), QByteArray("C=4\r\n"));
    // Hidden files are listed too, so a helper file left behind by the save would be found.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.RTN"});
}

void TestTuneFile::errors_data()
{
    // The %1 in the message stands for the full path, which errors() fills in. That function also
    // creates "folder", "pipe", "readonly.RTN" and "link.RTN"; "missing.RTN" and "nowhere" are
    // left out on purpose.
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    QTest::newRow("open a missing file") << false << "missing.RTN" << "Cannot open file %1";
    QTest::newRow("open a directory") << false << "folder" << "Cannot open file %1";
    QTest::newRow("open in a missing folder") << false << "nowhere/t.RTN" << "Cannot open file %1";
    // Opening a pipe for reading normally waits for a writer. No writer exists here, so the load
    // has to refuse the pipe instead of waiting.
    QTest::newRow("open a named pipe") << false << "pipe" << "Cannot open file %1";
    QTest::newRow("save over a named pipe") << true << "pipe" << "Cannot create file %1";
    QTest::newRow("save into a missing folder") << true << "nowhere/t.RTN" << "Cannot create file %1";
    QTest::newRow("save over a directory") << true << "folder" << "Cannot create file %1";
    // Also when run as root, who could write the file itself.
    QTest::newRow("save over a read-only file") << true << "readonly.RTN" << "Cannot create file %1";
    QTest::newRow("save over a read-only file through a link") << true << "link.RTN" << "Cannot create file %1";
}

void TestTuneFile::errors()
{
    QFETCH(bool, save);
    QFETCH(QString, name);
    QFETCH(QString, message);

    // All of these exist in every row, whichever one it uses, so the checks at the end can show
    // that none of the others was touched either.
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    const QByteArray old = "old=1\r\n";
    writeBytes(path("readonly.RTN"), old);
    QVERIFY(QFile::setPermissions(path("readonly.RTN"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(QFile::link(path("readonly.RTN"), path("link.RTN")));
    QCOMPARE(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0644), 0);

    const QString fileName = path(name);
    TuneTable table;
    table.assign({"a=1", "b=2"});
    // The load runs before assign() is entered, because it is the argument. When it throws,
    // assign() is never called and the table keeps its two lines.
    try {
        if (save)
            SaveTuneFile(table.lines(), fileName);
        else
            table.assign(LoadTuneFile(fileName));
        QFAIL("no exception");
    } catch (const TuneException &e) {
        QCOMPARE(e.error().kind, save ? TuneError::Kind::Create : TuneError::Kind::Open);
        QCOMPARE(::message(e), message.arg(fileName));
    }
    QCOMPARE(LinesOf(table.lines()), (Lines{"a=1", "b=2"}));
    QCOMPARE(readBytes(path("readonly.RTN")), old);
    // A save that put a new file in place of the link would leave a plain file under this name.
    QVERIFY(QFileInfo(path("link.RTN")).isSymLink());
    struct stat pipe;
    QVERIFY(::stat(QFile::encodeName(path("pipe")).constData(), &pipe) == 0 && S_ISFIFO(pipe.st_mode));
    // QDir::System is needed for the pipe to be listed. The exact list also proves that a refused
    // save leaves no extra file behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"folder", "link.RTN", "pipe", "readonly.RTN"}));
}

// A file that delivers fewer bytes than its length says: sysfs files report
// a page but hold a line.
void TestTuneFile::shortReadKeepsTable()
{
    const QString shortFile = "/sys/kernel/mm/transparent_hugepage/enabled";
    const QFileInfo info(shortFile);
    // Skips where the file is missing, unreadable or as long as it says, since the load would then
    // have no short read to report.
    if (!info.isReadable() || info.size() <= readBytes(shortFile).size())
        QSKIP("no file here that reads shorter than its length");
    TuneTable table;
    table.assign({"a=1"});
    try {
        table.assign(LoadTuneFile(shortFile));
        QFAIL("no exception");
    } catch (const TuneException &e) {
        // The open succeeds and the shortage shows while reading, hence the kind Read and a
        // message without a path.
        QCOMPARE(e.error().kind, TuneError::Kind::Read);
        QCOMPARE(message(e), QStringLiteral("Stream read error"));
    }
    QCOMPARE(LinesOf(table.lines()), Lines{"a=1"});
}

// The write runs in a child under a file size limit, so it fails part-way.
void TestTuneFile::failedWriteKeepsOldFileWhole()
{
    const QByteArray old = repeated("0=0\r\n", 32);
    writeBytes(path("t.RTN"), old);
    TuneTable table;
    // 2000 lines of 8 bytes, CR LF included, make 16000 bytes, well past the limit of 4096 set in
    // the child.
    table.assign(Std(Lines(2000, "255=15")));

    // The limit and the ignored signal would otherwise stay in force for the tests that follow.
    // SIGXFSZ has to be ignored because its default action ends the process; ignored, the write
    // past the limit fails with an error that the save can report.
    ForkedChild child([&]() -> QByteArray {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            SaveTuneFile(table.lines(), path("t.RTN"));
        } catch (const TuneException &e) {
            // The outcome travels back as text because the comparison has to be made in the
            // parent, where the test's result is kept.
            return e.error().kind == TuneError::Kind::Write ? message(e).toUtf8() : "another error";
        } catch (...) {
            return "another error";
        }
        return "saved";
    });
    QVERIFY(child.started());
    QCOMPARE(child.result(), QByteArray("Stream write error"));
    QCOMPARE(readBytes(path("t.RTN")), old);
    // The part that was written before the failure must not remain under any name.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"t.RTN"});
}

void TestTuneFile::saveKeepsPermissionBits_data()
{
    // The mask can only be read by setting another one, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QTest::addColumn<int>("before"); // -1: no file yet
    QTest::addColumn<int>("after");
    // With a mask of 022, for example, 0666 & ~022 gives 0644.
    QTest::newRow("new file: the usual bits") << -1 << int(0666 & ~mask);
    QTest::newRow("0644") << 0644 << 0644;
    QTest::newRow("0640") << 0640 << 0640;
    QTest::newRow("0600") << 0600 << 0600;
    // The owner may write this file but not read it, so a save must manage without reading the old
    // content.
    QTest::newRow("write-only 0200") << 0200 << 0200;
    QTest::newRow("write-only for all 0222") << 0222 << 0222;
    QTest::newRow("executable 0755") << 0755 << 0755;
    // 04755 without the set-user-ID bit is 0755: the ordinary permission bits are kept and the
    // three special ones are not.
    QTest::newRow("set-user-ID dropped") << 04755 << 0755;
    QTest::newRow("set-group-ID dropped") << 02775 << 0775;
    QTest::newRow("sticky dropped") << 01666 << 0666;
}

void TestTuneFile::saveKeepsPermissionBits()
{
    QFETCH(int, before);
    QFETCH(int, after);
    const QByteArray name = QFile::encodeName(path("t.RTN"));
    if (before >= 0) {
        writeBytes(path("t.RTN"), "old\r\n");
        // Set after the write, because writing to a file can clear its set-ID bits. Unlike the
        // mode given at creation, chmod is not reduced by the umask.
        QCOMPARE(::chmod(name.constData(), mode_t(before)), 0);
    }
    // A new table is saved as it is; the last check of this test shows that it holds 32 lines of
    // 0=0.
    TuneTable table;
    SaveTuneFile(table.lines(), path("t.RTN"));
    struct stat st;
    QCOMPARE(::stat(name.constData(), &st), 0);
    // The mask 07777 takes in the set-ID and sticky bits, so one that was wrongly kept would show,
    // and leaves out the file type.
    QCOMPARE(int(st.st_mode & 07777), after);
    QCOMPARE(::chmod(name.constData(), 0600), 0); // to read it back when not root
    QCOMPARE(readBytes(path("t.RTN")), repeated("0=0\r\n", 32));
}

void TestTuneFile::loadRefusedForWantOfMemory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    QTest::newRow("1 GiB, more than the address space left") << "huge.RTN" << true;
    // The file itself is just 16 MiB and would fit. What does not fit is the record of where its
    // lines are: at 8 bytes a line, for instance, 16 Mi lines need 128 MiB, all that the child may
    // still take.
    QTest::newRow("16 Mi line ends, an index too big for what is left") << "ends.RTN" << true;
    // Shows that the limit alone does not make a load fail, so the two refusals above come from
    // the size of the files.
    QTest::newRow("a tune of 100 lines still loads") << "small.RTN" << false;
}

// The load runs in a child whose address space may grow by 128 MiB only:
// what would not fit is refused before it is allocated, and the table
// stays as it was.
void TestTuneFile::loadRefusedForWantOfMemory()
{
    QFETCH(QString, name);
    QFETCH(bool, refused);
    if (name == "huge.RTN") {
        QFile huge(path(name)); // sparse: takes no room on disk
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1) << 30));
    } else {
        writeBytes(path(name), name == "ends.RTN" ? QByteArray(16 << 20, '\n') : crlfText(numberedLines(100)));
    }

    ForkedChild child([&]() -> QByteArray {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return "no statm";
        // The first field of statm is the size of the address space in pages. 50000 pages of 4096
        // bytes, for instance, are 204800000 bytes in use.
        const rlim_t used = rlim_t(statm.readAll().split(' ').first().toULongLong()) * rlim_t(::sysconf(_SC_PAGESIZE));
        // RLIMIT_AS covers the whole address space, including what is already mapped, so the 128
        // MiB are added to the present use. This has to be measured inside the child, just before
        // the limit is set.
        const rlimit limit{used + (rlim_t(128) << 20), used + (rlim_t(128) << 20)};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            return "no limit";
        TuneTable table;
        table.assign({"a=1"});
        try {
            table.assign(LoadTuneFile(path(name)));
        } catch (const TuneException &e) {
            // Only the refusal for memory counts. An exception of another type, such as a
            // bad_alloc that got through, ends in the last catch.
            if (e.error().kind != TuneError::Kind::OutOfMemory)
                return "another error";
            return message(e).toUtf8() + (LinesOf(table.lines()) == Lines{"a=1"} ? ", table kept" : ", table changed");
        } catch (...) {
            return "another error";
        }
        return QByteArray::number(table.count()) + " lines";
    });
    QVERIFY(child.started());
    QCOMPARE(child.result(), refused ? QByteArray("Out of memory, table kept") : QByteArray("100 lines"));
}

void TestTuneFile::filesWithoutASizeAreReadToTheEnd_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("a file of /proc") << false;
    QTest::newRow("a link to it") << true;
}

// Files of /proc report a size of 0 and hold text all the same.
void TestTuneFile::filesWithoutASizeAreReadToTheEnd()
{
    QFETCH(bool, throughLink);
    const QString procFile = QStringLiteral("/proc/filesystems");
    // The test means something only where the size is reported as 0, so that a loader trusting it
    // would return an empty table.
    if (QFileInfo(procFile).size() != 0)
        QSKIP("no file here that reports a size of 0");
    QString fileName = procFile;
    if (throughLink) {
        fileName = path("link.RTN");
        QVERIFY(QFile::link(procFile, fileName));
    }
    // Splitting "a\nb\n" gives "a", "b" and an empty piece behind the last line end. That piece is
    // no line of the table, so it is taken off and checked to be empty.
    Lines expected = readBytes(procFile).split('\n');
    QCOMPARE(expected.takeLast(), QByteArray()); // behind the last line end
    QVERIFY(expected.size() > 1);

    TuneTable table;
    table.assign(LoadTuneFile(fileName));
    QCOMPARE(LinesOf(table.lines()), expected);
}

// A pipe put in the file's place, even between the look at the name and
// the open, is refused at once: the load never waits for a writer.
void TestTuneFile::pipeSwappedInIsRefusedWithoutWaiting()
{
    writeBytes(path("tune.RTN"), "A=1\r\n");
    const QByteArray tune = QFile::encodeName(path("tune.RTN"));
    const QByteArray target = QFile::encodeName(path("t.RTN"));
    const QByteArray staged = QFile::encodeName(path("staged"));
    // The target begins as a second name of tune.RTN. The swapper can then put the regular file
    // back again and again without writing its content anew.
    QCOMPARE(::link(tune.constData(), target.constData()), 0);

    // The swapping thread lives in the child too, so killing a child that hangs ends both threads.
    ForkedChild child([&]() -> QByteArray {
        std::atomic<int> swaps = 0;
        std::atomic<bool> done = false;
        std::thread swapper([&] {
            // Even rounds stage a pipe, odd rounds a link to the tune. The rename replaces the
            // target in one step, so the name is never missing for the loads. The unlink clears
            // the staged name where rename leaves it, as it does when both names already are the
            // same file.
            for (int i = 0; !done; ++i) {
                // Either may fail while the other thread holds the name; the race is the point.
                [[maybe_unused]] const int made = i % 2 == 0 ? ::mkfifo(staged.constData(), 0644)
                                                             : ::link(tune.constData(), staged.constData());
                ::rename(staged.constData(), target.constData());
                ::unlink(staged.constData());
                ++swaps;
            }
        });
        int wrong = 0;
        // Runs on while either count is below 500, so a fast loader cannot finish before enough
        // swaps have taken place.
        for (int loads = 0; loads < 500 || swaps < 500; ++loads) {
            try {
                // Two outcomes are right, depending on what the name stood for at that moment: the
                // whole line from the file, or a refusal to open. Anything else is counted.
                wrong += LinesOf(LoadTuneFile(path("t.RTN"))) == Lines{"A=1"} ? 0 : 1;
            } catch (const TuneException &e) {
                wrong += e.error().kind == TuneError::Kind::Open && message(e) == "Cannot open file " + path("t.RTN") ? 0 : 1;
            } catch (...) {
                // Catching everything also keeps an exception from leaving while the thread is
                // still running; destroying a joinable std::thread would end the process.
                ++wrong;
            }
        }
        // Must come before the join, since the swapper loops until it sees this flag.
        done = true;
        swapper.join();
        return QByteArray::number(wrong) + " wrong";
    });
    QVERIFY(child.started());
    // A load that waits for a writer never ends: the child is killed then.
    QCOMPARE(child.result(60000), QByteArray("0 wrong"));
}

void TestTuneFile::namesStandingForNoFileAreRefused_data()
{
    QTest::addColumn<QByteArray>("onDisk"); // a file of these bytes is there
    QTest::addColumn<QString>("name");
    const QByteArray latin1 = "caf\xe9.RTN";
    // Under UTF-8 the byte e9 is not valid here, so decoding replaces it and encoding the name
    // again gives other bytes than those on disk.
    QTest::newRow("Latin-1 e acute under UTF-8") << latin1 << QFile::decodeName(latin1);
    // Half of a surrogate pair has no UTF-8 form, so no file name can stand for it; no file is put
    // on disk for this row.
    QTest::newRow("a lone surrogate") << QByteArray() << QStringLiteral("t") + QChar(0xd800) + QStringLiteral(".RTN");
}

// Reads the names as bytes straight from the folder, since QDir would decode them and hide the
// difference being tested. A folder that cannot be opened gives an empty list.
static QList<QByteArray> rawEntries(const QString &folder)
{
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << entry->d_name;
        }
        ::closedir(dir);
    }
    return names;
}

// A name that does not stand for exactly one file is refused, rather than
// saved or read under a name other than the one chosen.
void TestTuneFile::namesStandingForNoFileAreRefused()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(QString, name);
    if (!onDisk.isEmpty()) {
        // Where the name survives decoding and encoding unchanged, it does stand for one file and
        // there is nothing to refuse.
        if (QFile::encodeName(QFile::decodeName(onDisk)) == onDisk)
            QSKIP("file names here are not UTF-8");
        const QByteArray raw = QFile::encodeName(m_dir->path()) + '/' + onDisk;
        // Opened by its raw bytes, as a QString cannot carry this name. O_EXCL makes sure that the
        // file is new.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "old\r\n", 5), 5);
        ::close(fd);
    }
    const QString fileName = path(name);
    // The message names the path as the window hands it on, in UTF-8: a
    // lone surrogate, which no dialog gives, shows as U+FFFD.
    const QString shown = QString::fromStdString(FilePathOf(fileName));
    TuneTable table;
    table.assign({"C=4"});
    try {
        SaveTuneFile(table.lines(), fileName);
        QFAIL("saved");
    } catch (const TuneException &e) {
        QCOMPARE(e.error().kind, TuneError::Kind::Create);
        QCOMPARE(message(e), "Cannot create file " + shown);
    }
    try {
        table.assign(LoadTuneFile(fileName));
        QFAIL("loaded");
    } catch (const TuneException &e) {
        QCOMPARE(e.error().kind, TuneError::Kind::Open);
        QCOMPARE(message(e), "Cannot open file " + shown);
    }
    QCOMPARE(LinesOf(table.lines()), Lines{"C=4"});
    // The save must not have created a file under a similar name, such as one with a replacement
    // character in it.
    QCOMPARE(rawEntries(m_dir->path()), onDisk.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{onDisk});
}

void TestTuneFile::saveThroughSymlinkWritesTargetAndKeepsLink()
{
    QVERIFY(QDir(m_dir->path()).mkdir("real"));
    writeBytes(path("real/t.RTN"), "old\r\n");
    QVERIFY(QFile::link(path("real/t.RTN"), path("link.RTN")));
    TuneTable table;
    table.assign({"C=4"});
    SaveTuneFile(table.lines(), path("link.RTN"));
    // The new bytes must reach the file in the other folder, while the link stays a link and is
    // not replaced by a file.
    QVERIFY(QFileInfo(path("link.RTN")).isSymLink());
    QCOMPARE(readBytes(path("real/t.RTN")), QByteArray("C=4\r\n"));

    TuneTable loaded;
    loaded.assign(LoadTuneFile(path("link.RTN")));
    QCOMPARE(LinesOf(loaded.lines()), Lines{"C=4"});
}

// Root saving to or opening through a link another user put in a shared
// folder such as /tmp, as the last name or as a folder on the way:
// followed only where the kernel's protected_symlinks rule would follow it,
// whether or not that rule is on here.
void TestTuneFile::linksInSharedFoldersFollowedAsTheKernelWould_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("folderOthers"); // the folder belongs to another user
    QTest::addColumn<bool>("linkOthers");   // the link belongs to another user
    QTest::addColumn<bool>("throughOwnLink"); // saved through a link of ours to that link
    QTest::addColumn<bool>("followed");

    // The rule stops a link when its folder is both sticky and writable for all, unless the link
    // belongs to the one following it or to the folder's owner. Here the folder and the process
    // are root's and the link is not.
    QTest::newRow("another user's link in a sticky world-writable folder") << 01777 << false << true << false << false;
    // The first link is ours and lies outside the shared folder, so it may be followed; the second
    // may not. Checking just the first link of a chain would let this one pass.
    QTest::newRow("a link of ours to another user's link there") << 01777 << false << true << true << false;
    QTest::newRow("our own link in a sticky world-writable folder") << 01777 << false << false << false << true;
    // Same mode as the refused rows, but here the link and the folder have the same owner.
    QTest::newRow("the folder owner's link in its sticky folder") << 01777 << true << true << false << true;
    QTest::newRow("another user's link in a world-writable, not sticky folder") << 0777 << false << true << false << true;
    // The sticky bit is set, but mode 01775 gives others no right to write, so the rule does not
    // apply.
    QTest::newRow("another user's link in a sticky folder others may not write") << 01775 << false << true << false
                                                                                 << true;
    QTest::newRow("another user's link in an ordinary folder") << 0755 << false << true << false << true;
}

void TestTuneFile::linksInSharedFoldersFollowedAsTheKernelWould()
{
    QFETCH(int, folderMode);
    QFETCH(bool, folderOthers);
    QFETCH(bool, linkOthers);
    QFETCH(bool, throughOwnLink);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("giving a link another user needs root");
    // The rule compares owners and nothing more, so all that matters is that this differs from
    // root's 0.
    constexpr uid_t Other = 65534;

    // Each row runs twice: with the link as the last name, song.RTN leading to victim.RTN, and as
    // a folder on the way, d leading to the folder root.
    for (const bool folderLink : {false, true}) {
        const QString where = folderLink ? QStringLiteral("folder link: ") : QStringLiteral("name link: ");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray shared = QFile::encodeName(dir.filePath("shared"));
        const QByteArray planted = shared + (folderLink ? "/d" : "/song.RTN");
        const QByteArray victim = QFile::encodeName(dir.filePath("root/victim.RTN"));
        QVERIFY(QDir(dir.path()).mkdir("root"));
        writeBytes(QFile::decodeName(victim), "secret\r\n");
        QCOMPARE(::mkdir(shared.constData(), 0700), 0);
        // mkdir's mode is reduced by the umask, so the exact bits, sticky included, are set
        // separately.
        QCOMPARE(::chmod(shared.constData(), mode_t(folderMode)), 0);
        if (folderOthers)
            QCOMPARE(::chown(shared.constData(), Other, Other), 0);
        const QByteArray linkTarget = folderLink ? QFile::encodeName(dir.filePath("root")) : victim;
        QCOMPARE(::symlink(linkTarget.constData(), planted.constData()), 0);
        // lchown changes the link itself; chown would follow it and give away the target.
        if (linkOthers)
            QCOMPARE(::lchown(planted.constData(), Other, Other), 0);
        QString fileName = QFile::decodeName(planted);
        // The path now goes through two links: mine, then the planted one, then the target.
        if (throughOwnLink) {
            fileName = dir.filePath("mine");
            QVERIFY(QFile::link(QFile::decodeName(planted), fileName));
        }
        if (folderLink)
            fileName += QStringLiteral("/victim.RTN");

        // The load comes first, while the file still holds "secret"; the save below may overwrite
        // it. Each try block checks both ways: getting through is right only when the row says
        // followed, and an exception only when it does not.
        try {
            TuneTable opened;
            opened.assign(LoadTuneFile(fileName));
            QVERIFY2(followed, qPrintable(where + "opened through the link"));
            QCOMPARE(LinesOf(opened.lines()), Lines{"secret"});
        } catch (const TuneException &e) {
            QVERIFY2(!followed, qPrintable(where + e.what()));
            QCOMPARE(e.error().kind, TuneError::Kind::Open);
            QCOMPARE(message(e), "Cannot open file " + fileName);
        }
        TuneTable table;
        table.assign({"C=4"});
        try {
            SaveTuneFile(table.lines(), fileName);
            QVERIFY2(followed, qPrintable(where + "saved through the link"));
        } catch (const TuneException &e) {
            QVERIFY2(!followed, qPrintable(where + e.what()));
            QCOMPARE(e.error().kind, TuneError::Kind::Create);
            QCOMPARE(message(e), "Cannot create file " + fileName);
        }
        QCOMPARE(readBytes(QFile::decodeName(victim)), followed ? QByteArray("C=4\r\n") : QByteArray("secret\r\n"));
        // The save must neither replace the planted link nor point it elsewhere, whether or not it
        // was followed.
        QCOMPARE(QFile::symLinkTarget(QFile::decodeName(planted)), QFile::decodeName(linkTarget));
        const auto all = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
        // section('/', -1) takes the last part of the path, "d" or "song.RTN". That link must be
        // the one thing in the shared folder, so no helper file was left there.
        QCOMPARE(QDir(QFile::decodeName(shared)).entryList(all), QStringList{QFile::decodeName(planted).section('/', -1)});
        QCOMPARE(QDir(dir.filePath("root")).entryList(all), QStringList{"victim.RTN"});
    }
}

void TestTuneFile::anyDialogPathWorks_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("spaces") << "my tunes" << " a tune .RTN";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Lieder äöü 曲") << QString::fromUtf8("Für Elise ♪.RTN");
    // 250 bytes: near the longest name a folder takes.
    QTest::newRow("very long name") << "long" << QString(123, QChar(0xe9)) + ".RTN";
    // The folders make 10 + 1 + 200 + 1 + 200 = 412 characters, and with the slash and the 204 of
    // the file name 617 below the temporary folder. Each single name stays below the usual limit
    // of 255 bytes.
    const QString deep = QString(10, 'd') + "/" + QString(200, 'e') + "/" + QString(200, 'f');
    QTest::newRow("path far beyond 260 characters") << deep << QString(200, 'g') + ".RTN";
}

void TestTuneFile::anyDialogPathWorks()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir->path()).mkpath(folder));
    const QString fileName = path(folder + "/" + name);

    TuneTable table;
    table.assign(Std(numberedLines(3)));
    SaveTuneFile(table.lines(), fileName);
    TuneTable loaded;
    loaded.assign(LoadTuneFile(fileName));
    QCOMPARE(LinesOf(loaded.lines()), numberedLines(3));

    // One more character still leaves a permitted name, 251 bytes for the longest, so the open
    // fails because the file is absent and not because its name is too long.
    const QString missing = fileName + "x";
    try {
        loaded.assign(LoadTuneFile(missing));
        QFAIL("no exception");
    } catch (const TuneException &e) {
        QCOMPARE(e.error().kind, TuneError::Kind::Open);
        QCOMPARE(message(e), "Cannot open file " + missing);
    }
}

// Starts without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TestTuneFile)
#include "tst_tunefile.moc"
