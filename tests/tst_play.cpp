// Play, heard: tunvale-cli --play, tunvale --play and the window's Play
// through a PulseAudio server of the test's own, whose pipe sink hands every
// sample it plays to the test; and the clear message when there is no sound
// output at all.

#include "app/form1.h"
#include "app/playback.h"
#include "core/sound.h"
#include "core/wav.h"
#include "files/tunefile.h"
#include "tests/settings.h"

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {
// The rows heard: A4, a rest, C4 twice (heard as two), C#7 last, then END.
const std::vector<std::string> TuneRows = {"110=4", "PAUSE=1", "65=2", "65=2", "250=3", "END=1"};

// What a pipe sink played: its FIFO read on a thread until stopped.
class PipeReader {
public:
    explicit PipeReader(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd >= 0)
            m_thread = std::thread([this] { read(); });
    }
    ~PipeReader() { stop(); }
    bool isOpen() const { return m_fd >= 0; }
    QByteArray stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return m_bytes;
    }

private:
    void read()
    {
        char buffer[65536];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                m_bytes.append(buffer, int(n));
        }
    }
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    QByteArray m_bytes;
};

// The samples of bytes that are not silent, in order: the pipe sink runs
// faster than a clock, so it plays silence wherever the stream fell behind.
std::vector<std::int16_t> heardSamples(const QByteArray &bytes)
{
    std::vector<std::int16_t> heard;
    for (int i = 0; i + 1 < bytes.size(); i += 2) {
        const auto s = std::int16_t(std::uint16_t(std::uint8_t(bytes[i])) | std::uint16_t(std::uint8_t(bytes[i + 1])) << 8);
        if (s != 0)
            heard.push_back(s);
    }
    return heard;
}
} // namespace

class TestPlay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everySampleIsHeardTailIncluded_data();
    void everySampleIsHeardTailIncluded();
    void noSoundOutputIsSaidInOneLine();
    void windowPlaysWhatTheWavExportWrites();
    void aChangeWhilePlayingStopsIt();

private:
    QProcessEnvironment clientEnvironment() const;

    TempSettings m_settings;
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_tune;
};

void TestPlay::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString pulseaudio = QStandardPaths::findExecutable("pulseaudio");
    if (pulseaudio.isEmpty())
        QFAIL("pulseaudio is not installed (make test installs it)");
    m_tune = m_dir.filePath("heard.RTN");
    SaveTuneFile(LineStore::fromList(TuneRows), m_tune.toStdString());

    // A server of the test's own: its folders in the temporary one, no
    // default modules, one client socket and one sink, a FIFO at 44.1 kHz
    // mono, the format the tune is rendered in, so nothing is resampled.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_RUNTIME_DIR", "HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "XDG_CONFIG_HOME"})
        env.insert(name, m_dir.path());
    env.remove("PULSE_SERVER");
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server ends with the test, however the test ends.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server.start(pulseaudio, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                "--log-target=stderr", "--log-level=error",
                                "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + m_dir.filePath("native"),
                                "-L", "module-pipe-sink file=" + m_dir.filePath("sink") +
                                          " format=s16le rate=44100 channels=1 sink_name=tunepipe"});
    QVERIFY(m_server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir.filePath("native")) && QFile::exists(m_dir.filePath("sink")), 10000);
}

void TestPlay::cleanupTestCase()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished();
    }
}

QProcessEnvironment TestPlay::clientEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", "unix:" + m_dir.filePath("native"));
    env.insert("HOME", m_dir.path());
    env.insert("XDG_RUNTIME_DIR", m_dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

void TestPlay::everySampleIsHeardTailIncluded_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("tunvale-cli --play") << QStringLiteral(TUNVALE_CLI_BIN);
    QTest::newRow("tunvale --play") << QStringLiteral(TUNVALE_BIN);
}

void TestPlay::everySampleIsHeardTailIncluded()
{
    QFETCH(QString, program);
    PipeReader sink(m_dir.filePath("sink"));
    QVERIFY(sink.isOpen());

    QProcess play;
    play.setProcessEnvironment(clientEnvironment());
    play.start(program, {"--play", m_tune});
    QVERIFY(play.waitForFinished(30000));
    QCOMPARE(play.readAllStandardError(), QByteArray());
    QCOMPARE(play.readAllStandardOutput(), QByteArray("Played rows 1\u20135; row 6 is END.\n"));
    QCOMPARE(play.exitCode(), 0);
    // The program ends only once the server has played all of it: what
    // the sink hands on afterwards is silence.
    QTest::qWait(300);
    const std::vector<std::int16_t> heard = heardSamples(sink.stop());

    const std::vector<std::int16_t> rendered = sound::RenderTune(sound::PlanTune(TuneRows));
    std::vector<std::int16_t> sounded;
    for (const std::int16_t s : rendered)
        if (s != 0)
            sounded.push_back(s);
    QCOMPARE(heard.size(), sounded.size());
    QVERIFY(heard == sounded);
}

void TestPlay::noSoundOutputIsSaidInOneLine()
{
    for (const QString &program : {QStringLiteral(TUNVALE_CLI_BIN), QStringLiteral(TUNVALE_BIN)}) {
        QProcess play;
        QProcessEnvironment env = clientEnvironment();
        env.insert("PULSE_SERVER", "unix:" + m_dir.filePath("nobody-here"));
        play.setProcessEnvironment(env);
        play.start(program, {"--play", m_tune});
        QVERIFY(play.waitForFinished(30000));
        QCOMPARE(play.readAllStandardError(), QByteArray("No sound output found.\n"));
        QCOMPARE(play.exitCode(), 1);
    }
}

void TestPlay::windowPlaysWhatTheWavExportWrites()
{
    qputenv("PULSE_SERVER", ("unix:" + m_dir.filePath("native")).toUtf8());
    TForm1 form([](const QString &, const QString &, quint32) { return Answer::Ok; });
    form.table().assign(TuneRows);
    auto *time = form.findChild<QLabel *>(QStringLiteral("PlayingTime"));
    QVERIFY(time);
    QCOMPARE(time->text(), QStringLiteral("Plays 1.5 s"));

    PipeReader sink(m_dir.filePath("sink"));
    QVERIFY(sink.isOpen());
    QAction *play = form.findChild<QAction *>(QStringLiteral("PlayAction"));
    QCOMPARE(play->shortcut(), QKeySequence(Qt::Key_F5));
    play->trigger();
    QVERIFY(form.playback().isPlaying());
    bool marked = false;
    QTRY_VERIFY_WITH_TIMEOUT((marked |= form.tuneMarks().playingRow() >= 0, !form.playback().isPlaying()), 20000);
    QVERIFY(marked);
    QCOMPARE(form.tuneMarks().playingRow(), -1);
    QCOMPARE(form.statusText(), QStringLiteral("Played rows 1–5; row 6 is END."));
    QTest::qWait(300);
    const std::vector<std::int16_t> heard = heardSamples(sink.stop());

    // The same samples as File ▸ Export ▸ WAV writes.
    const std::string wav = WavBytes(sound::RenderTune(sound::PlanTune(TuneRows)), sound::SampleRate);
    std::vector<std::int16_t> written;
    for (size_t i = 44; i + 1 < wav.size(); i += 2) {
        const auto s = std::int16_t(std::uint16_t(std::uint8_t(wav[i])) | std::uint16_t(std::uint8_t(wav[i + 1])) << 8);
        if (s != 0)
            written.push_back(s);
    }
    QCOMPARE(heard.size(), written.size());
    QVERIFY(heard == written);

    // No sound output: one line, and nothing hangs.
    qputenv("PULSE_SERVER", ("unix:" + m_dir.filePath("nobody-here")).toUtf8());
    play->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form.playback().isPlaying(), 10000);
    QCOMPARE(form.statusText(), QStringLiteral("No sound output found."));
    qunsetenv("PULSE_SERVER");
}

void TestPlay::aChangeWhilePlayingStopsIt()
{
    qputenv("PULSE_SERVER", ("unix:" + m_dir.filePath("native")).toUtf8());
    TForm1 form([](const QString &, const QString &, quint32) { return Answer::Ok; });
    std::vector<std::string> rows(32, "110=15");
    form.table().assign(rows);
    PipeReader sink(m_dir.filePath("sink"));
    QAction *play = form.findChild<QAction *>(QStringLiteral("PlayAction"));
    QAction *stop = form.findChild<QAction *>(QStringLiteral("StopAction"));
    QVERIFY(!stop->isEnabled());
    play->trigger();
    QVERIFY(stop->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(form.tuneMarks().playingRow() >= 0, 10000);
    // Editing goes on while it plays; the change stops the playing.
    QVERIFY(form.tuneModel().setData(form.tuneModel().index(3, TuneTable::Note), QStringLiteral("65")));
    QVERIFY(!form.playback().isPlaying());
    // The sink runs faster than a clock: which row it was at is not known here.
    QVERIFY(QRegularExpression(QStringLiteral("^Stopped at row \\d+: the tune changed\\.$")).match(form.statusText()).hasMatch());
    QCOMPARE(form.tuneMarks().playingRow(), -1);
    QVERIFY(!stop->isEnabled());
    // F5 again stops it as well.
    play->trigger();
    QVERIFY(form.playback().isPlaying());
    play->trigger();
    QVERIFY(!form.playback().isPlaying());
    QVERIFY(form.statusText().startsWith(QStringLiteral("Stopped")));
    sink.stop();
    qunsetenv("PULSE_SERVER");
}

QTEST_MAIN(TestPlay)
#include "tst_play.moc"
