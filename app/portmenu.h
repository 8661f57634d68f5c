#pragma once

#include "app/portchoice.h"
#include "core/portchoice.h"
#include "serial/usbadapters.h"

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;

// Device ▸ Port, filled afresh each time it opens: the override's note, the
// virtual tone devices running, the ports present (those a download is
// refused for greyed, with why), the first serial port, a port typed in
// before, and Other device…. A choice is kept (SavePort) at once.
class PortMenu : public QObject {
public:
    static inline const QString FirstPortText = QStringLiteral("First serial port (com1:)");
    static inline const QString OtherDeviceText = QStringLiteral("Other device…");
    static inline const QString VirtualDeviceText = QStringLiteral("Virtual tone device");

    // `inUse` gives the port a download goes to now; `run` runs a choice as
    // a command; `chosen` is told once a choice is kept, and as the menu is
    // filled, for the window to show the port in use.
    PortMenu(QMenu *menu, std::function<PortInUse()> inUse, std::function<void(const std::function<void()> &)> run,
             std::function<void()> chosen);

    void fill();

    // Where the ports come from; tests give their own.
    PortLister lister = AvailableSerialPorts;
    TerminalFactsReader terminalFacts = ReadTerminalFacts;
    std::function<std::vector<std::string>()> virtualPorts = VirtualDevicePorts;

private:
    void addOtherDevice();
    QAction *addPort(const QString &text, const QString &device, bool inUse, const QString &refusal);
    void choose(const QString &device);
    void askOtherDevice();

    QMenu *m_menu;
    std::function<PortInUse()> m_inUse;
    std::function<void(const std::function<void()> &)> m_run;
    std::function<void()> m_chosen;
};
