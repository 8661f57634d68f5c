// Files dropped on the real window: one .RTN file opens as Open opens it,
// anything else is turned away without a box.

#include "app/form1.h"
#include "app/valuelisteditor.h"
#include "tests/boxes.h"
#include "tests/tunelines.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using Lines = QList<QByteArray>;

// A row describes what is dragged, where it is dropped and what should follow. The events are sent
// straight to the widget, so no pointer has to move.
class TestDrop : public QObject {
    Q_OBJECT

private slots:
    void drop_data();
    void drop();
};

void TestDrop::drop_data()
{
    QTest::addColumn<QStringList>("urls"); // file names in a temporary folder, or whole URLs
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("onEditBox");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("box");

    QTest::newRow("one .RTN file") << QStringList{"tune.RTN"} << QString() << false << true << QString();
    QTest::newRow("one .rtn file, on the edit box") << QStringList{"tune.rtn"} << QString() << true << true
                                                    << QString();
    // Taken, and refused as Open refuses it, with the usual box.
    QTest::newRow("a .RTN file gone before the drop")
        << QStringList{"missing.RTN"} << QString() << false << true << QStringLiteral("Cannot open file %1/missing.RTN.");
    QTest::newRow("text, not a file") << QStringList() << QStringLiteral("100=4") << false << false << QString();
    // .rtttl, .rtx, .txt and .mid files are imported (tst_import).
    QTest::newRow("a .png file, on the edit box") << QStringList{"tune.png"} << QString() << true << false << QString();
    QTest::newRow("two .RTN files") << QStringList{"tune.RTN", "other.RTN"} << QString() << false << false << QString();
    QTest::newRow("a remote .RTN") << QStringList{"https://example.org/tune.RTN"} << QString() << false << false << QString();
}

void TestDrop::drop()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    QFETCH(bool, onEditBox);
    QFETCH(bool, opened);
    QFETCH(QString, box);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Lines fileLines{"PAUSE=1", "200=8", "END=255"};
    QMimeData mime;
    QList<QUrl> list;
    for (const QString &name : urls) {
        // A whole URL goes into the drop as it stands, and no file is made for it.
        if (name.contains("://")) {
            list << QUrl(name);
            continue;
        }
        QFile file(dir.filePath(name));
        // The URL is listed before the check for missing names, so missing.RTN is still part of
        // the drop although no file of that name is written.
        list << QUrl::fromLocalFile(file.fileName());
        if (name.startsWith("missing"))
            continue;
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileLines.join("\r\n") + "\r\n");
    }
    // Only what the row gives is set: the text row carries no URLs, and the file rows have no text
    // set beside them.
    if (!list.isEmpty())
        mime.setUrls(list);
    if (!text.isEmpty())
        mime.setText(text);

    BoxRecorder boxes;
    TForm1 form(boxes.answerer());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Kept for the rows that must leave the table alone: those turned away and the one whose file
    // is gone.
    const Lines before = LinesOf(form.table().lines());
    auto *edit = qobject_cast<QLineEdit *>(form.ValueListEditor1->currentEditor());
    QVERIFY(edit);
    // A drop goes to the widget under the pointer that takes drops, or to
    // the nearest of its parents that does.
    QWidget *target = onEditBox ? static_cast<QWidget *>(edit) : &form;
    while (!target->acceptDrops() && !target->isWindow())
        target = target->parentWidget();
    // Both starting points must lead to the form. If the edit box took drops itself, the walk
    // would stop there, and a file's URL could end up in the cell.
    QCOMPARE(target, &form);
    const QPoint at = target->rect().center();

    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // Accepted means taken, not loaded: for missing.RTN this is true, and the failure comes later
    // as a box. sendEvent returns after delivery, so the answer can be read at once.
    QCOMPARE(enter.isAccepted(), opened);
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    QCOMPARE(dropped.isAccepted(), opened);

    if (!box.isEmpty()) {
        // The box is waited for, as it need not be there when the drop event returns. The folder's
        // path fills the %1 only here, because the data rows are made before the folder exists.
        QTRY_COMPARE(boxes.boxTexts(), QStringList{box.arg(dir.path())});
        QCOMPARE(boxes.boxes[0].flags, Box::Ok | Box::IconError);
    } else if (opened) {
        QTRY_COMPARE(LinesOf(form.table().lines()), fileLines);
    } else {
        // A drop turned away gives no sign to wait for, so a late box or load gets 50 ms to appear
        // before the checks.
        QTest::qWait(50);
    }
    if (!opened || !box.isEmpty())
        QCOMPARE(LinesOf(form.table().lines()), before);
    if (box.isEmpty())
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxTexts().join('\n')));
    // A file is never typed into the cell as text.
    QCOMPARE(form.ValueListEditor1->currentEditor()->property("text").toString(),
             form.tuneModel().index(0, 0).data().toString());
}

QTEST_MAIN(TestDrop)
#include "tst_drop.moc"
