#pragma once

#include "core/portchoice.h"
#include "serial/terminals_posix.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The port choice rule itself (option, TUNVALE_COM1, the menu's choice, the
// first serial port) is the core's, core/portchoice.h; here are where its
// inputs come from and the Port menu's list.

// The choice as this process sees it now: its option, TUNVALE_COM1, the
// saved choice.
PortInUse CurrentPort(const QByteArray &option);

// The port chosen in the menu, kept with QSettings from the moment it is
// chosen. Empty when none was chosen.
QString SavedPort();
// Raises TuneException when the choice cannot be written.
void SavePort(const QString &device);
// The file the choice is kept in, for the About box.
QString PortSettingsFile();

// File ▸ Open Recent's tunes, kept in the same settings.
QStringList SavedRecentTunes();
void KeepRecentTunes(const QStringList &paths);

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

// Reads which terminals a download is refused for (the system console, a
// running session's terminal). Tests pass their own.
using TerminalFactsReader = std::function<TerminalFacts()>;

// Two names of one port: the same path, or links to the same node, as a
// /dev/serial/by-id/ name and its ttyUSB node.
bool SamePort(const QString &a, const QString &b);

// Why a download to `device` is refused before anything is sent ("the system
// console"), or an empty text.
QString PortRefusal(const QString &device, const TerminalFacts &facts);

// A port as Device ▸ Port offers it, with why a download there is refused.
struct OfferedPort {
    ListedPort port;
    QString refusal;
};

// The ports to offer, each device once: USB adapters (ttyUSB, ttyACM) first,
// then the other ports, then those a download is refused for, each group in
// the order of their numbers. `first`, the first serial port, is left out:
// it has an item of its own.
QList<OfferedPort> OfferedPorts(const QList<ListedPort> &ports, const QString &first, const TerminalFacts &facts);
