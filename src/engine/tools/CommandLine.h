#pragma once

#include <QString>
#include <QStringList>

// The pieces of the texts and argument lists the tools are given (a conversion's own come from its
// ConversionChain). The tools are always started with an argument list, never through a shell;
// the command-line texts are what a reader would type, shown when a tool cannot be started.

// The speed factor for SoX's speed effect: the percentage divided by 100 as plain decimal text,
// "." as the point, no exponent, no trailing zeros (57 gives "0.57", 150 "1.5", 100 "1").
QString SpeedText(int percent);

// A time as SoX and FFmpeg take it: seconds to the millisecond, "." as the point (90500 gives
// "90.500").
QString SecondsText(qint64 ms);

// A path as the tools are given it: absolute, so that no file name can be taken for one of their
// special names ("-", "|command", a URL).
QString ToolFileArgument(const QString& path);

// A text as a command line shows it: in double quotes.
QString DisplayQuoted(const QString& text);

QStringList ProbeArguments(const QString& file);

// "ffmpeg" -i "file" 2> "capture"
QString ProbeCommandLine(const QString& ffmpeg, const QString& file, const QString& capture);
