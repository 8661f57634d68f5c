#include "app/portchoice.h"

#include "model/errors.h"

#include <QFile>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>
#include <QSettings>
#include <memory>

namespace {
const QString PortKey = QStringLiteral("port/device");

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
    const QFileInfoList links = byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        const QString node = link.canonicalFilePath();
        if (!node.isEmpty() && !byNode.contains(node))
            byNode.insert(node, link.absoluteFilePath());
    }
    return byNode;
}
} // namespace

PortInUse ChoosePort(const QByteArray &option, const QByteArray &environment, const QString &saved)
{
    if (!option.isEmpty())
        return {option, PortSource::Option};
    if (!environment.isEmpty())
        return {environment, PortSource::Environment};
    if (!saved.isEmpty())
        return {QFile::encodeName(saved), PortSource::Saved};
    return {QByteArray(DefaultComPort), PortSource::Default};
}

PortInUse CurrentPort(const QByteArray &option)
{
    return ChoosePort(option, qgetenv(ComPortVariable), SavedPort());
}

QString SavedPort()
{
    return settings()->value(PortKey).toString();
}

void SavePort(const QString &device)
{
    const auto kept = settings();
    kept->setValue(PortKey, device);
    kept->sync();
    if (kept->status() != QSettings::NoError)
        throw Exception(QStringLiteral("The port choice could not be kept in %1").arg(kept->fileName()));
}

QString PortSettingsFile()
{
    return settings()->fileName();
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
        port.stableName = stable.value(QFileInfo(port.device).canonicalFilePath());
        ports.append(port);
    }
    return ports;
}
