/*
 * Supplies the Port menu with the ports present, and keeps the chosen port and the recent tunes in
 * an INI file. The settings are opened anew for each call, so nothing is cached between calls.
 * CurrentPort() hands the option and the saved choice to the core's rule. AvailableSerialPorts()
 * gathers the system's ports with their stable names; OfferedPorts() then drops duplicates,
 * attaches refusals and sorts them.
 */
#include "app/portchoice.h"

#include "core/error.h"

#include <QFile>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>
#include <QSettings>
#include <algorithm>
#include <memory>
#include <sys/stat.h>

namespace {
const QString PortKey = QStringLiteral("port/device");
const QString RecentKey = QStringLiteral("recent/tunes");

// An INI file under the user's config folder (~/.config/tunvale/tunvale.ini).
std::unique_ptr<QSettings> settings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("tunvale"),
                                       QStringLiteral("tunvale"));
}

// QSerialPortInfo names no stable path, so the by-id links udev makes are
// mapped back to the node each points at. The list itself still comes from
// QSerialPortInfo; this only adds a name to ports it found.
QHash<QString, QString> stableNames()
{
    QHash<QString, QString> byNode;
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    // Links to device nodes count as System entries and would not be listed without that flag.
    // Sorting by name settles which link wins when several point at one node: the first.
    const QFileInfoList links = byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        const QString node = link.canonicalFilePath();
        // A dangling link has an empty canonical path and is skipped.
        if (!node.isEmpty() && !byNode.contains(node))
            byNode.insert(node, link.absoluteFilePath());
    }
    return byNode;
}

// "ttyUSB10" after "ttyUSB2": the trailing number counts as a number.
bool numberedBefore(const QString &a, const QString &b)
{
    const auto split = [](const QString &name) {
        qsizetype digits = name.size();
        while (digits > 0 && name.at(digits - 1).isDigit())
            --digits;
        // "/dev/ttyUSB10" splits into "/dev/ttyUSB" and 10, and 10 sorts after 2. A name without
        // trailing digits counts as 0.
        return std::pair(name.left(digits), name.mid(digits).toULongLong());
    };
    return split(a) < split(b);
}

bool isUsbAdapter(const QString &device)
{
    const QString name = QFileInfo(device).fileName();
    return name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM"));
}
} // namespace

PortInUse CurrentPort(const QByteArray &option)
{
    return PortInUseNow(option.toStdString(), QFile::encodeName(SavedPort()).toStdString());
}

QString SavedPort()
{
    return settings()->value(PortKey).toString();
}

void SavePort(const QString &device)
{
    const auto kept = settings();
    kept->setValue(PortKey, device);
    // Writes now, so that status() can tell of a failure; a write left to the destructor would
    // fail unnoticed.
    kept->sync();
    if (kept->status() != QSettings::NoError)
        throw TuneException(
            RefusedError(QStringLiteral("The port choice could not be kept in %1").arg(kept->fileName()).toStdString()));
}

QString PortSettingsFile()
{
    return settings()->fileName();
}

QStringList SavedRecentTunes() { return settings()->value(RecentKey).toStringList(); }

void KeepRecentTunes(const QStringList &paths)
{
    // A list that cannot be kept costs the user nothing now: no box for it.
    settings()->setValue(RecentKey, paths);
}

QList<ListedPort> AvailableSerialPorts()
{
    const QHash<QString, QString> stable = stableNames();
    QList<ListedPort> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        ListedPort port;
        port.device = info.systemLocation();
        port.description = info.description();
        if (!info.manufacturer().isEmpty())
            port.description = port.description.isEmpty()
                                   ? info.manufacturer()
                                   : QStringLiteral("%1 (%2)").arg(port.description, info.manufacturer());
        // Looked up by canonical path, the key stableNames() uses; a port with no link gets an
        // empty name.
        port.stableName = stable.value(QFileInfo(port.device).canonicalFilePath());
        ports.append(port);
    }
    return ports;
}

bool SamePort(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    // A path that does not exist has an empty canonical path; without the first test, two
    // different missing devices would compare as one.
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

QString PortRefusal(const QString &device, const TerminalFacts &facts)
{
    struct stat info;
    // stat() follows links, so a by-id name is judged by its node. A path that is missing or no
    // character device gets no refusal here.
    if (::stat(QFile::encodeName(device).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return {};
    const std::optional<std::string_view> why = ForbiddenTerminal(info.st_rdev, facts);
    return why ? QString::fromUtf8(why->data(), qsizetype(why->size())) : QString();
}

QList<OfferedPort> OfferedPorts(const QList<ListedPort> &ports, const QString &first, const TerminalFacts &facts)
{
    QList<OfferedPort> offered;
    for (const ListedPort &port : ports) {
        const auto same = [&port](const OfferedPort &seen) { return SamePort(seen.port.device, port.device); };
        // Of two names for one device, the one listed first stays.
        if (SamePort(port.device, first) || std::any_of(offered.cbegin(), offered.cend(), same))
            continue;
        offered.append({port, PortRefusal(port.device, facts)});
    }
    const auto group = [](const OfferedPort &offer) {
        // Tested first, so a refused ttyUSB port still goes to the last group.
        if (!offer.refusal.isEmpty())
            return 2;
        return isUsbAdapter(offer.port.device) ? 0 : 1;
    };
    std::stable_sort(offered.begin(), offered.end(), [&group](const OfferedPort &a, const OfferedPort &b) {
        // With none refused, ttyS1, ttyUSB10 and ttyUSB2 come out as ttyUSB2, ttyUSB10, ttyS1.
        if (group(a) != group(b))
            return group(a) < group(b);
        return numberedBefore(a.port.device, b.port.device);
    });
    return offered;
}
