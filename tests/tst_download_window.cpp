/*
 * Clicks the Download button of a real TForm1 and checks the bytes at the port, the text in the
 * status line and that no message box comes up. Both tests name the port in an environment
 * variable before they build the form, then fill the table with 32 rows of 100=4 and click. The
 * first reads the frame back from a pseudo-terminal. The second gives paths that cannot serve as a
 * port and checks how the failure text is laid out. The variables belong to the whole process, so
 * cleanup unsets them after each data row.
 */
#include "app/form1.h"
#include "app/portchoice.h"
#include "app/statuslabel.h"
#include "tests/ptyport.h"
#include "tests/boxes.h"
#include "tests/tunelines.h"
#include "core/feedback.h"
#include "serial/framelock.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

// The Download button of the real window, with a pseudo-terminal as the port.
class TestDownloadWindow : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void downloadButton_data();
    void downloadButton();
    void failureReadsInTheStatusLine_data();
    void failureReadsInTheStatusLine();
};

void TestDownloadWindow::cleanup()
{
    qunsetenv(ComPortVariable);
    qunsetenv(LockDirVariable);
}

void TestDownloadWindow::downloadButton_data()
{
    AddDownloadOutcomeRows("port present: the frame and Data Sent.", "no port: why nothing was sent");
}

void TestDownloadWindow::downloadButton()
{
    QFETCH(bool, portPresent);
    QFETCH(QByteArray, received);
    QFETCH(QString, status);

    PtyPort pty;
    QVERIFY(pty.isOpen());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The absent port is a name inside a fresh, empty folder, so it cannot happen to exist on the
    // machine that runs the test.
    const QByteArray device = portPresent ? pty.path() : QFile::encodeName(dir.filePath(QStringLiteral("ttyNone")));
    qputenv(ComPortVariable, device);
    BoxRecorder boxes;
    TForm1 form(boxes.answerer());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.table().assign(Std(QList<QByteArray>(32, "100=4")));

    QTest::mouseClick(form.Button1, Qt::LeftButton);

    // Takes as many bytes as the row expects; the next check then wants nothing beyond them.
    QCOMPARE(pty.read(received.size()), received);
    QCOMPARE(pty.quiet(), QByteArray());
    // The device path is known only at run time, so the rows write DEVICE where it belongs in the
    // expected text.
    QCOMPARE(form.statusText(), QString(status).replace("DEVICE", QString::fromLocal8Bit(device)));
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxTexts().join('\n')));
    // The last text is on the screen once the window's loop runs again.
    auto *label = form.StatusBar1->findChild<QLabel *>(QStringLiteral("StatusText"));
    QTRY_COMPARE(label->text(), form.statusText());
}

void TestDownloadWindow::failureReadsInTheStatusLine_data()
{
    QTest::addColumn<QString>("device"); // in a temporary folder, unless absolute
    QTest::addColumn<QString>("reason");
    // /dev/null and a plain file exist but are no terminals, so they share a reason; the third
    // path is never created. Its 60 letters have no space among them where a line could be broken.
    QTest::newRow("/dev/null") << "/dev/null" << "not a serial port";
    QTest::newRow("a plain file") << "plain" << "not a serial port";
    QTest::newRow("a port gone, with a long name") << QString(60, u'x') << "No such file or directory";
}

// A failure's text is read whole in the status line, which takes the lines
// it needs, with no tooltip to hover for; the window keeps its size.
void TestDownloadWindow::failureReadsInTheStatusLine()
{
    QFETCH(QString, device);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv(LockDirVariable, QFile::encodeName(dir.path()));
    if (!device.startsWith(u'/')) {
        device = dir.filePath(device);
        if (device.endsWith(QLatin1String("plain"))) {
            QFile plain(device);
            QVERIFY(plain.open(QIODevice::WriteOnly));
        }
    }
    qputenv(ComPortVariable, QFile::encodeName(device));
    BoxRecorder boxes;
    TForm1 form(boxes.answerer());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Taken before the click, so that a window stretched by the long text shows up in the
    // comparison below.
    const QSize size = form.size();
    form.table().assign(Std(QList<QByteArray>(32, "100=4")));

    QTest::mouseClick(form.Button1, Qt::LeftButton);

    const QString whole =
        QStringLiteral("Download failed at byte 1 of 78: Failed to Open Port. (%1: %2)").arg(device, reason);
    QCOMPARE(form.statusText(), whole);
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxTexts().join('\n')));
    auto *label = form.StatusBar1->findChild<StatusLabel *>(QStringLiteral("StatusText"));
    QVERIFY(label);
    QTRY_COMPARE(label->text(), whole);
    QVERIFY(!label->isCut());
    QCOMPARE(label->toolTip(), QString());
    // Spaces are left out on both sides, since a line break may take the place of one; every other
    // character must still be there.
    QCOMPARE(label->shownLines().join(QString()).remove(u' '), QString(whole).remove(u' '));
    QTest::qWait(20); // a layout that the text widened would have run by now
    QCOMPARE(form.size(), size);
    QCOMPARE(form.StatusBar1->width(), size.width());
    // QRect counts its bottom as top + height - 1, so a bar that ends with a window 300 high has
    // its bottom at 299.
    QCOMPARE(form.StatusBar1->geometry().bottom(), size.height() - 1);

    // A short text fits, and needs no tooltip.
    form.status(QStringLiteral("Data Sent."));
    QTRY_COMPARE(label->text(), QStringLiteral("Data Sent."));
    QVERIFY(!label->isCut());
    QCOMPARE(label->toolTip(), QString());
}

QTEST_MAIN(TestDownloadWindow)
#include "tst_download_window.moc"
