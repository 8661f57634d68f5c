#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// Which port a download goes to, and where that choice came from. The first
// that is given wins: the --port option, TUNVALE_COM1 when set and not
// empty, the port chosen in the menu, /dev/ttyS0.
enum class PortSource { Option, Environment, Saved, Default };

// The variable that names the port, and the port when nothing does: the
// first serial port, "com1:".
inline const char *const ComPortVariable = "TUNVALE_COM1";
#ifdef _WIN32
inline const char *const DefaultComPort = "COM1";
#else
inline const char *const DefaultComPort = "/dev/ttyS0";
#endif

struct PortInUse {
    QByteArray device;
    PortSource source = PortSource::Default;
};

// Pure: the caller reads the option, the variable and the saved choice.
PortInUse ChoosePort(const QByteArray &option, const QByteArray &environment, const QString &saved);

// The choice as this process sees it now: its option, TUNVALE_COM1, the
// saved choice.
PortInUse CurrentPort(const QByteArray &option);

// The port chosen in the menu, kept with QSettings from the moment it is
// chosen. Empty when none was chosen.
QString SavedPort();
// Raises Exception when the choice cannot be written.
void SavePort(const QString &device);
// The file the choice is kept in, for the About box.
QString PortSettingsFile();

// A serial port the system knows: its device node, a description such as
// "FT232R USB UART (FTDI)" (may be empty), and its stable /dev/serial/by-id
// name where one exists.
struct ListedPort {
    QString device;
    QString description;
    QString stableName;
};

// Gives the ports present now. Tests pass their own, since a pseudo-terminal
// is no serial port to the system.
using PortLister = std::function<QList<ListedPort>()>;

// The system's serial ports, through QSerialPortInfo.
QList<ListedPort> AvailableSerialPorts();
