/*
 * Checks which message box an error ends in: a recorder is handed in where boxes are shown, and
 * the tests then compare the recorded texts and flags.
 */
#include "app/services.h"
#include "tests/boxes.h"

#include <QTest>
#include <new>
#include <stdexcept>

class TestServices : public QObject {
    Q_OBJECT

private slots:
    void reportErrorShowsAnErrorBox();
    void runCommandShowsWhatLeavesACommand();
    void noBoxCanBeShownWithoutAnApplication();
};

void TestServices::reportErrorShowsAnErrorBox()
{
    BoxRecorder recorder;
    ReportError(ListIndexError(5), recorder);
    QCOMPARE(recorder.boxes.size(), 1);
    QCOMPARE(recorder.boxes[0].text, QStringLiteral("List index out of bounds (5)"));
    QCOMPARE(recorder.boxes[0].caption, QStringLiteral("tst_services"));
    QCOMPARE(recorder.boxes[0].flags, Box::Ok | Box::IconError);
}

void TestServices::runCommandShowsWhatLeavesACommand()
{
    BoxRecorder recorder;
    bool after = false;
    RunCommand(recorder, [&] {
        throw TuneException(OpenError("/x"));
        after = true;
    });
    // Running out of memory has a text of its own, while exceptions of foreign types give a box
    // with an empty text, even when they carry a message.
    RunCommand(recorder, [] { throw std::bad_alloc(); });
    RunCommand(recorder, [] { throw std::runtime_error("not ours"); });
    RunCommand(recorder, [] { throw 42; });
    QVERIFY(!after);
    QCOMPARE(recorder.boxTexts(), QStringList({"Cannot open file /x.", "Out of memory.", "", ""}));
    for (const ShownBox &box : recorder.boxes)
        QCOMPARE(box.flags, Box::Ok | Box::IconError);
}

void TestServices::noBoxCanBeShownWithoutAnApplication()
{
    // The program has only a core application, which cannot show a box, so the answer is None.
    QCOMPARE(AppMessageBox(nullptr, QStringLiteral("x"), QStringLiteral("y"), Box::Ok), Answer::None);
}

QTEST_GUILESS_MAIN(TestServices)
#include "tst_services.moc"
