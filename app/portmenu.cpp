#include "app/portmenu.h"

#include "app/services.h"

#include <QAction>
#include <QFile>
#include <QInputDialog>
#include <QMenu>

PortMenu::PortMenu(QMenu *menu, std::function<PortInUse()> inUse, std::function<void(const std::function<void()> &)> run,
                   std::function<void()> chosen)
    : m_menu(menu), m_inUse(std::move(inUse)), m_run(std::move(run)), m_chosen(std::move(chosen))
{
    connect(m_menu, &QMenu::aboutToShow, this, [this] { m_run([this] { fill(); }); });
    // Listing the ports takes longer than the rest of the start: the list
    // waits for the submenu to open. Until then it holds its one fixed item,
    // so it is a submenu to every menu bar, keyboard and screen reader.
    addOtherDevice();
}

void PortMenu::addOtherDevice()
{
    QAction *other = m_menu->addAction(OtherDeviceText);
    connect(other, &QAction::triggered, this, [this] { m_run([this] { askOtherDevice(); }); });
}

void PortMenu::fill()
{
    m_menu->clear();
    const PortInUse inUse = m_inUse();
    const QString device = QFile::decodeName(QByteArray::fromStdString(inUse.device));
    const std::string_view setBy = PortSetBy(inUse.source);
    if (!setBy.empty()) {
        const QString by = FromRoad(setBy);
        QAction *note = m_menu->addAction(FromRoad(PortInUseNote(inUse.device, setBy)));
        note->setEnabled(false);
        note->setToolTip(QObject::tr("%1 overrides the port chosen here").arg(by));
        m_menu->addSeparator();
    }

    bool shown = false;
    // The virtual tone device, while it runs, by the link it announced.
    const std::vector<std::string> running = virtualPorts ? virtualPorts() : std::vector<std::string>{};
    for (const std::string &port : running) {
        const QString path = QFile::decodeName(QByteArray::fromStdString(port));
        const bool used = !shown && SamePort(device, path);
        shown = shown || used;
        addPort(VirtualDeviceText, path, used, {});
    }
    if (!running.empty())
        m_menu->addSeparator();
    const TerminalFacts facts = terminalFacts ? terminalFacts() : TerminalFacts{};
    const QString first = QString::fromLatin1(DefaultComPort);
    const QList<OfferedPort> offered = OfferedPorts(lister ? lister() : QList<ListedPort>{}, first, facts);
    for (const auto &[port, refusal] : offered) {
        const QString text = port.description.isEmpty() || !refusal.isEmpty()
                                 ? port.device
                                 : QStringLiteral("%1 — %2").arg(port.device, port.description);
        const bool used = !shown && (SamePort(device, port.device) ||
                                     (!port.stableName.isEmpty() && SamePort(device, port.stableName)));
        shown = shown || used;
        // The by-id name is kept, so the choice holds when the adapter comes back under another number.
        QAction *action = addPort(text, port.stableName.isEmpty() ? port.device : port.stableName, used, refusal);
        if (refusal.isEmpty() && !port.stableName.isEmpty())
            action->setToolTip(port.stableName);
    }
    if (!offered.isEmpty())
        m_menu->addSeparator();

    const bool firstUsed = !shown && SamePort(device, first);
    shown = shown || firstUsed;
    addPort(FirstPortText, first, firstUsed, PortRefusal(first, facts));
    // A port typed in before, or set from outside, that the list does not hold.
    if (!shown)
        addPort(device, device, true, PortRefusal(device, facts));
    addOtherDevice();
    // What the menu shows in use, the port field shows too.
    m_chosen();
}

QAction *PortMenu::addPort(const QString &text, const QString &device, bool inUse, const QString &refusal)
{
    // A port the serial layer refuses is shown greyed, with the reason, so
    // it is not taken for the adapter the user looks for.
    QAction *action = m_menu->addAction(refusal.isEmpty() ? text : QStringLiteral("%1 — %2").arg(text, refusal));
    action->setToolTip(refusal.isEmpty() ? device : QObject::tr("%1 is %2: Tunvale does not send there.").arg(device, refusal));
    action->setEnabled(refusal.isEmpty());
    action->setCheckable(true);
    action->setChecked(inUse);
    action->setData(device);
    connect(action, &QAction::triggered, this, [this, device] { m_run([this, device] { choose(device); }); });
    return action;
}

void PortMenu::choose(const QString &device)
{
    // The submenu is refilled as it next opens; refilling it here would
    // delete the item that is being triggered.
    SavePort(device);
    m_chosen();
}

void PortMenu::askOtherDevice()
{
    bool ok = false;
    const QString typed = QInputDialog::getText(m_menu->window(), QObject::tr("Other device"), QObject::tr("Device path (e.g. /dev/ttyUSB0):"),
                                                QLineEdit::Normal, QFile::decodeName(QByteArray::fromStdString(m_inUse().device)), &ok)
                              .trimmed();
    if (ok && !typed.isEmpty())
        choose(typed);
}

