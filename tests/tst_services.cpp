#include "app/services.h"
#include "tests/fixture.h"

#include <QTest>
#include <new>
#include <stdexcept>

class TestServices : public QObject {
    Q_OBJECT

private slots:
    void applicationTitle_data();
    void applicationTitle();
    void periodRule_data();
    void periodRule();
    void reportExceptionShowsAnErrorBox();
    void runCommandShowsWhatLeavesACommand();
    void noBoxCanBeShownWithoutAnApplication();
};

void TestServices::applicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("upper case name and extension") << "/x/TONES.EXE" << "Tones";
    QTest::newRow("cut at the first dot") << "/opt/tone.Player.exe" << "tone";
    QTest::newRow("first letter kept as it is") << "Tone.Player.exe" << "Tone";
    QTest::newRow("no extension, no folder") << "abc" << "abc";
    QTest::newRow("dot in a folder name does not count") << "/a.b/ToneTool" << "Tonetool";
    QTest::newRow("leading dot gives an empty title") << "/x/.hidden" << "";
    QTest::newRow("at most 255 characters") << QString(300, u'A') << ("A" + QString(254, u'a'));
}

void TestServices::applicationTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitleFrom(path), title);
}

void TestServices::periodRule_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ends in a letter") << "Stream write error" << "Stream write error.";
    QTest::newRow("ends in a digit") << "code 5" << "code 5.";
    QTest::newRow("ends in a parenthesis") << "List index out of bounds (5)" << "List index out of bounds (5)";
    QTest::newRow("ends in a period") << "Done." << "Done.";
    QTest::newRow("ends in a space") << "odd " << "odd ";
    QTest::newRow("ends in a slash (above the period)") << "a/" << "a/.";
    QTest::newRow("ends beyond ASCII") << QString::fromUtf8("caf\u00e9") << QString::fromUtf8("caf\u00e9.");
    QTest::newRow("empty stays empty") << "" << "";
}

void TestServices::periodRule()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(WithPeriod(message), shown);
}

void TestServices::reportExceptionShowsAnErrorBox()
{
    BoxRecorder recorder;
    ReportException(EStringListError(QStringLiteral("List index out of bounds (5)")), recorder);
    QCOMPARE(recorder.boxes.size(), 1);
    QCOMPARE(recorder.boxes[0].text, QStringLiteral("List index out of bounds (5)"));
    QCOMPARE(recorder.boxes[0].caption, QStringLiteral("tst_services"));
    QCOMPARE(recorder.boxes[0].flags, MB_OK | MB_ICONERROR);
}

void TestServices::runCommandShowsWhatLeavesACommand()
{
    BoxRecorder recorder;
    bool after = false;
    RunCommand(recorder, [&] {
        throw Exception(QStringLiteral("Cannot open file /x"));
        after = true;
    });
    RunCommand(recorder, [] { throw std::bad_alloc(); });
    RunCommand(recorder, [] { throw std::runtime_error("not ours"); });
    RunCommand(recorder, [] { throw 42; });
    QVERIFY(!after);
    QCOMPARE(recorder.boxTexts(), QStringList({"Cannot open file /x.", "Out of memory.", "", ""}));
    for (const ShownBox &box : recorder.boxes)
        QCOMPARE(box.flags, MB_OK | MB_ICONERROR);
}

void TestServices::noBoxCanBeShownWithoutAnApplication()
{
    QCOMPARE(AppMessageBox(nullptr, QStringLiteral("x"), QStringLiteral("y"), MB_OK), 0);
}

QTEST_GUILESS_MAIN(TestServices)
#include "tst_services.moc"
