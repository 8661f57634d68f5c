#include "app/form1.h"
#include "app/portchoice.h"
#include "tests/fixture.h"
#include "road/feedback.h"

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
};

void TestDownloadWindow::cleanup()
{
    qunsetenv(ComPortVariable);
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
    const QByteArray device = portPresent ? pty.path() : QFile::encodeName(dir.filePath(QStringLiteral("ttyNone")));
    qputenv(ComPortVariable, device);
    BoxRecorder boxes;
    TForm1 form(boxes.answerer());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.table().assign(QList<QByteArray>(32, "100=4"));

    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QCOMPARE(pty.read(received.size()), received);
    QCOMPARE(pty.quiet(), QByteArray());
    QCOMPARE(form.statusText(), QString(status).replace("DEVICE", QString::fromLocal8Bit(device)));
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxTexts().join('\n')));
    // The last text is on the screen once the window's loop runs again.
    auto *label = form.StatusBar1->findChild<QLabel *>(QStringLiteral("StatusText"));
    QTRY_COMPARE(label->text(), form.statusText());
}

QTEST_MAIN(TestDownloadWindow)
#include "tst_download_window.moc"
