// The menu bar of the real window: its commands, what it tells screen
// readers, and the Port submenu with the choice kept across runs.

#include "app/form1.h"
#include "app/portchoice.h"
#include "app/valuelisteditor.h"
#include "tests/ptyport.h"
#include "tests/boxes.h"
#include "tests/namedchild.h"
#include "tests/settings.h"
#include "tests/tunelines.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

namespace {
// The tests take entry 0 as the adapter with a stable name and entry 1 as the one with neither
// description nor stable name. The list starts with ttyUSB0 while the expected menus start with
// ttyACM0, so a menu that merely copied this order would fail.
const QList<ListedPort> TwoAdapters = {
    {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART (FTDI)"),
     QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0")},
    {QStringLiteral("/dev/ttyACM0"), QString(), QString()},
};

// A menu as a list of lines: "* " before a checked item, "- " before one that
// cannot be chosen, "---" for a separator.
QStringList linesOf(QMenu *menu)
{
    QStringList lines;
    // The check mark is tested before the enabled state, so an item that is both checked and
    // greyed comes out as "* ", and its greying has to be tested apart.
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            lines << QStringLiteral("---");
        else
            lines << (action->isChecked() ? "* " : !action->isEnabled() ? "- " : "  ") + action->text();
    }
    return lines;
}

// The whole text must match, description included: "/dev/ttyUSB0" alone does not find
// "/dev/ttyUSB0 — FT232R USB UART (FTDI)". A null result means no such item, which
// portListReadAfreshOnOpen uses to show that a device has left the menu.
QAction *itemOf(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Opens a menu as the user does, so it reads the ports afresh, then closes it.
void openAndClose(QMenu *menu)
{
    // popup() returns at once, where exec() would block until the menu closed, so the wait and the
    // hide can follow here.
    menu->popup(QPoint(10, 10));
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
}

// Answers the next "Other device…" dialog with `path`.
void answerOtherDevice(const QString &path)
{
    // Has to be armed before the menu item is triggered: the dialog is answered while trigger() is
    // still running, and the caller reads the saved port right after it.
    auto *timer = new QTimer;
    // Looks again every 10 ms until an input dialog is the active modal widget. The path is
    // captured by value because this function has returned by then. The timer is removed with
    // deleteLater() since its own signal is still being delivered.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, path] {
        if (auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
            dialog->setTextValue(path);
            dialog->accept();
            timer->deleteLater();
        }
    });
    timer->start(10);
}
} // namespace

// Each test function and each data row gets a fresh form from init(). The form reads its ports and
// terminal facts through callbacks into this object, so a test changes m_ports or m_facts, opens
// the Port menu again and compares what is listed. A second makeForm() within a test plays a
// restart, with the saved choice carried over in the settings.
class TestMenuBar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuItemsReachScreenReaders();
    void shortcutsRunTheButtonsCommands();
    void aboutTellsWhereTheChoiceIsKept();
    void portMenuListsAndChecks_data();
    void portMenuListsAndChecks();
    void portListReadAfreshOnOpen();
    void portListOrderAndRefusedPorts();
    void choiceKeptAcrossRestart();
    void otherDeviceThenDownload_data();
    void otherDeviceThenDownload();

private:
    void makeForm(const QString &portOption = QString());

    // Declared first, so it is set up before the form and destroyed after it.
    TempSettings m_settings;
    QList<ListedPort> m_ports;
    TerminalFacts m_facts; // none refused unless a test says so
    // The form shows its boxes through this recorder, so the recorder must outlive it. Members are
    // destroyed in reverse order, which is why it stands before m_form.
    std::unique_ptr<BoxRecorder> m_boxes;
    std::unique_ptr<TForm1> m_form;
};

void TestMenuBar::initTestCase()
{
    // The tests save port choices, so a failure here stops the run before any of them starts.
    QVERIFY(m_settings.isValid());
}

void TestMenuBar::init()
{
    // The variable outranks the saved choice, so one set in the shell that runs the tests would
    // change which item is checked. It is cleared before the form is made.
    qunsetenv(ComPortVariable);
    SavePort(QString());
    m_ports = TwoAdapters;
    m_facts = {};
    makeForm();
}

void TestMenuBar::cleanup()
{
    // The form goes first, while the recorder it shows its boxes through still exists.
    m_form.reset();
    m_boxes.reset();
    qunsetenv(ComPortVariable);
}

void TestMenuBar::makeForm(const QString &portOption)
{
    // Replacing m_boxes destroys the old recorder, so the old form has to be gone before the next
    // line.
    m_form.reset();
    m_boxes = std::make_unique<BoxRecorder>();
    m_form = std::make_unique<TForm1>(m_boxes->answerer());
    // The lambdas read the members at each call instead of keeping a copy, so a test can plug in
    // other ports without making a new form.
    m_form->setPortLister([this] { return m_ports; });
    m_form->setTerminalFactsReader([this] { return m_facts; });
    m_form->setPortOption(QFile::encodeName(portOption));
    m_form->show();
    // Key presses and popup menus in the tests need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestMenuBar::menuItemsReachScreenReaders()
{
    QAccessible::setActive(true);
    // The device items exist only once the submenu has been opened, so this comes before its
    // accessible tree is read.
    openAndClose(Menu(*m_form, "PortMenu"));
    // Each entry is the name, a bar, and the keys reported for it. Submenus give their Alt letter,
    // as in "Port|Alt+P", and an item without keys ends at the bar.
    const QList<QPair<QMenu *, QStringList>> expected = {
        {Menu(*m_form, "FileMenu"), {"New|Ctrl+N", "Open…|Ctrl+O", "Open Recent|Alt+R", "Examples|Alt+x", "Save|Ctrl+S",
                                      "Save As…|Ctrl+Shift+S", "Close|Ctrl+Q"}},
        {Menu(*m_form, "EditMenu"), {"Undo|Ctrl+Z", "Redo|Ctrl+Shift+Z", "Insert Row|Ctrl+I"}},
        {Menu(*m_form, "DeviceMenu"), {"Download|Ctrl+D", "Port|Alt+P"}},
        {Menu(*m_form, "PortMenu"), {"/dev/ttyACM0|", "/dev/ttyUSB0 — FT232R USB UART (FTDI)|", "First serial port (com1:)|", "Other device…|"}},
        {Menu(*m_form, "HelpMenu"), {"About Tunvale|Alt+A"}},
    };
    for (const auto &[menu, items] : expected) {
        QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(tree);
        QStringList seen;
        for (int i = 0; i < tree->childCount(); ++i) {
            QAccessibleInterface *item = tree->child(i);
            // Separators are children in the tree too, but the expected lists leave them out.
            if (item->role() == QAccessible::Separator)
                continue;
            QCOMPARE(item->role(), QAccessible::MenuItem);
            QVERIFY(item->actionInterface());
            seen << item->text(QAccessible::Name) + "|" + item->text(QAccessible::Accelerator);
        }
        QCOMPARE(seen, items);
    }
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(m_form->menuBar());
    QStringList menus;
    for (int i = 0; i < bar->childCount(); ++i)
        menus << bar->child(i)->text(QAccessible::Name);
    QCOMPARE(menus, QStringList({"File", "Edit", "Device", "Help"}));
}

void TestMenuBar::shortcutsRunTheButtonsCommands()
{
    // Pressed while the grid's edit box has the focus, as a user would.
    m_form->activateWindow();
    m_form->ValueListEditor1->setFocus();
    // Activation and focus arrive with later events, and the key presses below need a widget to go
    // to.
    QTRY_VERIFY(QApplication::focusWidget());
    // "No" declines the erase question, so Ctrl+N leaves only its box behind.
    m_boxes->answers = {Answer::No};
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_N));
    QCOMPARE(m_boxes->boxTexts(), QStringList({"Do you wish to erase all data"}));

    // A new tune's durations are 0, so Download refuses row 1 and sends nothing.
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_D));
    QCOMPARE(m_boxes->boxTexts().last(), QStringLiteral("Duration must be between 1 and 15 or 255"));

    QTest::keySequence(QApplication::focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QTRY_VERIFY(!m_form->isVisible());
    // The two are the erase question and the duration error; closing the window added no question
    // of its own.
    QCOMPARE(m_boxes->boxes.size(), 2);
}

void TestMenuBar::aboutTellsWhereTheChoiceIsKept()
{
    Action(*m_form, "AboutAction")->trigger();
    QCOMPARE(m_boxes->boxes.size(), 1);
    const ShownBox about = m_boxes->boxes.first();
    QCOMPARE(about.caption, QStringLiteral("About Tunvale"));
    // The newline after the version makes the match end there: a version 1.2 would not pass for
    // 1.20.
    QVERIFY2(about.text.startsWith(QStringLiteral("Tunvale " TUNVALE_VERSION "\n")), qPrintable(about.text));
    QVERIFY(about.text.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
    QVERIFY(about.text.contains(PortSettingsFile()));
    // Shows that the choice goes to the temporary settings and not to those of the user running
    // the tests.
    QVERIFY(PortSettingsFile().startsWith(QDir::tempPath()));
}

void TestMenuBar::portMenuListsAndChecks_data()
{
    // The rows climb the order of precedence: first serial port, saved choice, environment
    // variable, then the option. Where one of the last two decides, a greyed "In use" line and a
    // separator come on top, and the check mark follows the port in use, not the saved one.
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("menu");

    const QString usb = QStringLiteral("/dev/ttyUSB0 — FT232R USB UART (FTDI)");
    const QString acm = QStringLiteral("/dev/ttyACM0");
    const QString first = TForm1::FirstPortText;
    const QString other = TForm1::OtherDeviceText;
    QTest::newRow("none chosen: the first serial port")
        << "" << QByteArray() << "" << QStringList{"  " + acm, "  " + usb, "---", "* " + first, "  " + other};
    QTest::newRow("chosen adapter")
        << acm << QByteArray() << "" << QStringList{"* " + acm, "  " + usb, "---", "  " + first, "  " + other};
    QTest::newRow("chosen by its by-id name")
        << TwoAdapters[0].stableName << QByteArray() << ""
        << QStringList{"  " + acm, "* " + usb, "---", "  " + first, "  " + other};
    // A device that is not listed gets a checked item of its own, just above "Other device…".
    QTest::newRow("a typed device not in the list")
        << "/tmp/vport" << QByteArray() << ""
        << QStringList{"  " + acm, "  " + usb, "---", "  " + first, "* /tmp/vport", "  " + other};
    QTest::newRow("variable overrides the choice")
        << acm << QByteArray("/dev/ttyUSB0") << ""
        << QStringList{"- In use: /dev/ttyUSB0, set by TUNVALE_COM1", "---", "  " + acm, "* " + usb, "---", "  " + first, "  " + other};
    QTest::newRow("option overrides variable and choice")
        << acm << QByteArray("/dev/ttyUSB0") << "/tmp/vport"
        << QStringList{"- In use: /tmp/vport, set by --port", "---", "  " + acm, "  " + usb, "---", "  " + first, "* /tmp/vport", "  " + other};
}

void TestMenuBar::portMenuListsAndChecks()
{
    QFETCH(QString, saved);
    QFETCH(QByteArray, environment);
    QFETCH(QString, option);
    QFETCH(QStringList, menu);

    SavePort(saved);
    // Set only when the row gives a value, so the other rows run with the variable absent instead
    // of present but empty.
    if (!environment.isEmpty())
        qputenv(ComPortVariable, environment);
    // The form from init() was made before this row's choice and variable were in place, so a new
    // one is needed.
    makeForm(option);
    openAndClose(Menu(*m_form, "PortMenu"));
    // The lookup after this takes the item's text from the expected list and drops its
    // two-character mark with mid(2). The pattern needs the dash after ttyUSB0, so it passes over
    // the line "- In use: /dev/ttyUSB0, set by TUNVALE_COM1".
    QCOMPARE(linesOf(Menu(*m_form, "PortMenu")), menu);
    // The by-id name is shown where there is one.
    QCOMPARE(itemOf(Menu(*m_form, "PortMenu"), menu.at(menu.indexOf(QRegularExpression(".*ttyUSB0 — .*"))).mid(2))->toolTip(),
             TwoAdapters[0].stableName);
}

void TestMenuBar::portListReadAfreshOnOpen()
{
    // Nothing is listed before the submenu first opens; it is a submenu all the same.
    QCOMPARE(linesOf(Menu(*m_form, "PortMenu")), QStringList{"  " + TForm1::OtherDeviceText});
    openAndClose(Menu(*m_form, "PortMenu"));
    QVERIFY(itemOf(Menu(*m_form, "PortMenu"), QStringLiteral("/dev/ttyACM0")));
    // The form stays the same; only the next opening can bring this list in and drop ttyACM0.
    m_ports = {{QStringLiteral("/dev/ttyUSB3"), QStringLiteral("CP2102 USB to UART Bridge Controller (Silicon Labs)"), QString()}};
    openAndClose(Menu(*m_form, "PortMenu"));
    QVERIFY(!itemOf(Menu(*m_form, "PortMenu"), QStringLiteral("/dev/ttyACM0")));
    QVERIFY(itemOf(Menu(*m_form, "PortMenu"), QStringLiteral("/dev/ttyUSB3 — CP2102 USB to UART Bridge Controller (Silicon Labs)")));
}

void TestMenuBar::portListOrderAndRefusedPorts()
{
    // Two pseudo-terminals stand for the system console and a running
    // session's terminal, as the facts tell the port list.
    PtyPort console;
    PtyPort session;
    QVERIFY(console.isOpen() && session.isOpen());
    // Gives the number that identifies a character device, or 0 when the path is missing or is
    // something else. The facts name terminals by this number, not by path.
    const auto deviceNumber = [](const QByteArray &path) {
        struct stat info{};
        return ::stat(path.constData(), &info) == 0 && S_ISCHR(info.st_mode) ? info.st_rdev : dev_t(0);
    };
    m_facts.consoles = {deviceNumber(console.path())};
    m_facts.sessionTerminals = {deviceNumber(session.path())};
    // The first serial port is greyed too where the system console is on it.
    const dev_t firstPort = deviceNumber(DefaultComPort);
    // Depends on the machine: where the port exists it is made a system console and expected
    // greyed, and elsewhere it stays selectable. The expectations below follow firstPort, so both
    // cases pass.
    if (firstPort)
        m_facts.consoles.push_back(firstPort);

    const QString consolePath = QString::fromLocal8Bit(console.path());
    const QString sessionPath = QString::fromLocal8Bit(session.path());
    const QString ftdi = QStringLiteral("FT232R USB UART (FTDI)");
    const QString cp2102 = QStringLiteral("CP2102 USB to UART Bridge Controller (Silicon Labs)");
    // Eight entries give six device lines: ttyS0 is left to the first serial port's own item, and
    // the repeated ttyUSB2 is merged. ttyUSB10 is given before ttyUSB2 to show that 2 sorts before
    // 10, which a plain text sort would reverse.
    m_ports = {
        {QStringLiteral("/dev/ttyS0"), QStringLiteral("16550A"), QString()},
        {QStringLiteral("/dev/ttyS1"), QString(), QString()},
        {consolePath, QString(), QString()},
        {QStringLiteral("/dev/ttyUSB10"), cp2102, QString()},
        {sessionPath, QString(), QString()},
        {QStringLiteral("/dev/ttyACM0"), QString(), QString()},
        {QStringLiteral("/dev/ttyUSB2"), ftdi, QString()},
        {QStringLiteral("/dev/ttyUSB2"), ftdi, QString()},
    };
    openAndClose(Menu(*m_form, "PortMenu"));

    QStringList refused{consolePath + " — the system console", sessionPath + " — the terminal of a running session"};
    // The system hands out the terminal numbers, so either may be lower. "/dev/pts/" is 9
    // characters long, and the rest is compared as a number, so 9 comes before 10.
    if (session.path().mid(9).toInt() < console.path().mid(9).toInt()) // /dev/pts/N
        refused.swapItemsAt(0, 1);
    const QString first = TForm1::FirstPortText + (firstPort ? QStringLiteral(" — the system console") : QString());
    // Each device once, USB adapters first, in the order of their numbers;
    // the first serial port only as its own item, checked as nothing else is chosen.
    QCOMPARE(linesOf(Menu(*m_form, "PortMenu")),
             (QStringList{"  /dev/ttyACM0", "  /dev/ttyUSB2 — " + ftdi, "  /dev/ttyUSB10 — " + cp2102, "  /dev/ttyS1",
                          "- " + refused[0], "- " + refused[1], "---", "* " + first, "  " + TForm1::OtherDeviceText}));
    QAction *consoleItem = itemOf(Menu(*m_form, "PortMenu"), consolePath + " — the system console");
    QCOMPARE(consoleItem->toolTip(), consolePath + " is the system console: Tunvale does not send there.");
    // Tested apart because the first port keeps its "* " even when greyed, so the list above
    // cannot show the difference.
    QCOMPARE(itemOf(Menu(*m_form, "PortMenu"), first)->isEnabled(), !firstPort);
}

void TestMenuBar::choiceKeptAcrossRestart()
{
    // Before the first opening the submenu holds no device to pick.
    openAndClose(Menu(*m_form, "PortMenu"));
    itemOf(Menu(*m_form, "PortMenu"), QStringLiteral("/dev/ttyUSB0 — FT232R USB UART (FTDI)"))->trigger();
    QVERIFY(m_boxes->boxes.isEmpty());
    // The stable name is kept, so the choice holds when the adapter comes back as another ttyUSB.
    QCOMPARE(SavedPort(), TwoAdapters[0].stableName);

    // Stands for the next run: nothing but the settings carries the choice over to the new form.
    makeForm();
    // The port in use is the by-id name itself, not the /dev/ttyUSB0 it was picked as, yet the
    // menu below must still check the ttyUSB0 item.
    QCOMPARE(QByteArray::fromStdString(m_form->portInUse().device), TwoAdapters[0].stableName.toLocal8Bit());
    QCOMPARE(m_form->portInUse().source, PortSource::Saved);
    openAndClose(Menu(*m_form, "PortMenu"));
    QVERIFY(itemOf(Menu(*m_form, "PortMenu"), QStringLiteral("/dev/ttyUSB0 — FT232R USB UART (FTDI)"))->isChecked());
}

void TestMenuBar::otherDeviceThenDownload_data()
{
    AddDownloadOutcomeRows("typed pseudo-terminal: the exact frame", "chosen port gone: fails at byte 1, no box");
}

void TestMenuBar::otherDeviceThenDownload()
{
    QFETCH(bool, portPresent);
    QFETCH(QByteArray, received);
    QFETCH(QString, status);

    // Opened for both rows, so the row with the missing port also shows that nothing strays to
    // another terminal.
    PtyPort pty;
    QVERIFY(pty.isOpen());
    QTemporaryDir dir;
    // For the missing port, a name in a new, empty directory is certain not to exist.
    const QString device = portPresent ? QString::fromLocal8Bit(pty.path()) : dir.filePath(QStringLiteral("ttyUSB0"));
    // A new tune has durations of 0, which Download refuses before sending. These 32 valid rows
    // let it reach the port.
    m_form->table().assign(Std(QList<QByteArray>(32, "100=4")));

    openAndClose(Menu(*m_form, "PortMenu"));
    answerOtherDevice(device);
    itemOf(Menu(*m_form, "PortMenu"), TForm1::OtherDeviceText)->trigger();
    // A typed device is saved just as it was entered.
    QCOMPARE(SavedPort(), device);
    openAndClose(Menu(*m_form, "PortMenu"));
    // The path is not among m_ports, so it shows up as an item of its own when the menu is opened
    // again.
    QVERIFY(itemOf(Menu(*m_form, "PortMenu"), device)->isChecked());

    Action(*m_form, "DownloadAction")->trigger();
    QCOMPARE(pty.read(received.size()), received);
    // Catches bytes sent beyond the expected ones, which the read above would leave waiting.
    QCOMPARE(pty.quiet(), QByteArray());
    // The path differs from run to run, so the expected text holds DEVICE in its place. A copy is
    // made because replace() changes the string it is called on.
    QCOMPARE(m_form->statusText(), QString(status).replace("DEVICE", device));
    // A failed download too is told in the status text alone, without a box.
    QVERIFY2(m_boxes->boxes.isEmpty(), qPrintable(m_boxes->boxTexts().join('\n')));
}

QTEST_MAIN(TestMenuBar)
#include "tst_menubar.moc"
