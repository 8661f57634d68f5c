#pragma once

// tunvale-device run as a program.

#include <QByteArray>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The port to set TUNVALE_COM1 to, from tunvale-device's first line on
// standard error; empty when the line is not the one expected.
inline QByteArray PortFromListeningLine(const QString &line)
{
    const QRegularExpressionMatch match = QRegularExpression("^Listening on (/dev/\\S+)(?: \\(linked from (.+)\\))?: "
                                                             "start Tunvale with TUNVALE_COM1=(\\S+)\n$")
                                              .match(line);
    if (!match.hasMatch()) {
        qWarning() << "unexpected first line:" << line;
        return {};
    }
    return match.captured(3).toLocal8Bit();
}

// tunvale-device's --json output: one object per line.
inline QList<QJsonObject> JsonLines(const QByteArray &out)
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            qWarning() << "not a JSON object:" << line;
        objects.append(doc.object());
    }
    return objects;
}

// tunvale-device as the tests run it: started with its options, its port read
// from the "Listening on" line, killed at the end if still running.
class VirtualDevice {
public:
    explicit VirtualDevice(const QString &program) : m_program(program) {}
    ~VirtualDevice()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    VirtualDevice(const VirtualDevice &) = delete;
    VirtualDevice &operator=(const VirtualDevice &) = delete;

    // The port to set TUNVALE_COM1 to; empty when the device did not come up.
    QByteArray start(const QStringList &arguments)
    {
        m_process.setProgram(m_program);
        m_process.setArguments(arguments);
        m_process.setReadChannel(QProcess::StandardError);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return {};
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && waited.elapsed() < 10000)
            m_process.waitForReadyRead(200);
        return PortFromListeningLine(QString::fromLocal8Bit(m_process.readLine()));
    }

    QProcess &process() { return m_process; }

    // Its --json output so far, one object per reading.
    QList<QJsonObject> readings() { return JsonLines(m_process.readAllStandardOutput()); }

private:
    QString m_program;
    QProcess m_process;
};

