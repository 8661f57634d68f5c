#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QCommandLineParser;

// What the command line asks for:
//   tunvale [FILE.RTN] [--port DEVICE]            the window, with the tune opened
//   tunvale --download FILE.RTN [--port DEVICE] [--verbose]
//                                                  send without a window
struct CommandLine {
    enum Action { Window, Download, Help, Version, BadUsage };
    Action action = Window;
    QString tuneFile;
    QString downloadFile;
    // The --port value as the arguments held it, byte for byte: a name that
    // is not valid in the locale's encoding must still open that device.
    QByteArray port;
    bool verbose = false;
    // Why the usage is bad.
    QString error;
};

// Adds the program's options to `parser`; parse() then reads `arguments`
// (with the program name first). Needs no application object.
void AddTunvaleOptions(QCommandLineParser &parser);
// `rawArguments` are the same arguments as bytes, where the --port value is
// taken from; without them it is encoded from `arguments`.
CommandLine ParseCommandLine(QCommandLineParser &parser, const QStringList &arguments,
                             const QList<QByteArray> &rawArguments = {});
