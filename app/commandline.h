#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;
class QTextStream;
class TForm1;

// What the command line asks for:
//   tunvale [FILE.RTN] [--port DEVICE]            the window, with the tune opened
//   tunvale --download FILE.RTN [--port DEVICE] [--verbose]
//                                                  send without a window
struct CommandLine {
    enum Action { Window, Download, Help, Version, BadUsage };
    Action action = Window;
    QString tuneFile;
    QString downloadFile;
    QString port;
    bool verbose = false;
    // Why the usage is bad.
    QString error;
};

// Exit status of a download from the command line.
constexpr int ExitSent = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Adds the program's options to `parser`; parse() then reads `arguments`
// (with the program name first). Needs no application object.
void AddTunvaleOptions(QCommandLineParser &parser);
CommandLine ParseCommandLine(QCommandLineParser &parser, const QStringList &arguments);

// The download without a window: loads the file, converts rows 1 to 32 and
// sends the frame, by the same code as the window. Every refused cell gives
// a line "row R: MESSAGE" on `err`, and then nothing is sent. The last line
// is "Data Sent." on `out` or the failure on `err`; `verbose` adds the stage
// texts on `out`. Returns ExitSent or ExitFailed.
int DownloadFromCommandLine(const CommandLine &options, QTextStream &out, QTextStream &err);

// Gives the window what the command line asked for: the port option, and the
// tune file, opened as Open does; a file error shows its box and the window
// keeps the tune it had.
void StartWindow(TForm1 &form, const CommandLine &options);
