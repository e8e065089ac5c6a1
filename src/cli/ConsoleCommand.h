#pragma once

#include <QStringList>

// The exit statuses of the command line. A run ended by SIGINT, SIGTERM or SIGHUP exits with 128
// and the signal's number, as a shell reports a program the signal ended (130 for SIGINT, 143 for
// SIGTERM, 129 for SIGHUP).
namespace ExitStatus {
inline constexpr int Converted = 0;    // every file converted (or help and version shown)
inline constexpr int NotConverted = 1; // a file could not be converted
inline constexpr int Usage = 2;        // the command line cannot be followed
inline constexpr int SignalBase = 128;
} // namespace ExitStatus

// Does what a console command line (the program's path first) asks for and returns the exit
// status: prints help or the version to standard output, or converts the named files and folders
// with the stored choices under the given options, telling on standard error how each file
// ended. Needs a QCoreApplication; opens no window and writes no settings.
int RunConsoleCommand(const QStringList& arguments);
