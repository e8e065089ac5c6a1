#pragma once

#include <QString>
#include <QStringList>

// The texts and argument lists the conversion hands to SoX and FFmpeg. The tools are always
// started with an argument list, never through a shell; the command-line texts are what a reader
// would type, shown when a tool cannot be started.

// The speed factor for SoX's speed effect: the percentage divided by 100 as plain decimal text,
// "." as the point, no exponent, no trailing zeros (57 gives "0.57", 150 "1.5", 100 "1").
QString SpeedText(int percent);

// A time as SoX and FFmpeg take it: seconds to the millisecond, "." as the point (90500 gives
// "90.500").
QString SecondsText(qint64 ms);

// A path as the tools are given it: absolute, so that no file name can be taken for one of their
// special names ("-", "|command", a URL).
QString ToolFileArgument(const QString& path);

// A file name as SoX is given it: absolute, and taken as it stands. SoX otherwise reads "[", "?",
// "*" and "{" in a name, of an input and of an output alike, as a pattern that may match another
// file.
QStringList SoxFileArgument(const QString& path);

// SoX reading a source file to its end (--ignore-length): many files carry a length in their
// tags or headers that is wrong, and SoX would otherwise stop there without a word.
QStringList SoxFileInput(const QString& source);

// SoX's speed effect changes length and pitch together; its tempo effect (tuned for speech, -s)
// keeps the pitch.
enum class SpeedEffect { Speed, Tempo };

// The effect that changes the speed, with its options and the factor: what SoX is given after its
// input and output.
QStringList SpeedEffectArguments(SpeedEffect effect, const QString& speed);

QStringList SoxArguments(const QString& source, const QString& output, const QString& bitrate,
                         const QString& speed, SpeedEffect effect);
QStringList ProbeArguments(const QString& file);

// FFmpeg decodes a source SoX cannot read: the first audio stream (the audio of a video too), at
// most two channels (more are mixed down, as an MP3 holds no more), as WAV on its standard output,
// which is SoX's standard input. Its metadata and chapters go to metadataFile in FFmpeg's own
// text form. With -v error it prints only what went wrong; its progress report, at the end only,
// says how much audio it decoded.
QStringList DecoderArguments(const QString& source, const QString& metadataFile);

// FFmpeg decoding lengthMs of a source from fromMs on, as DecoderArguments hands the audio on but
// without metadata or progress report. It seeks before it opens the source, so that it starts
// there at once however long the source is.
QStringList DecoderStretchArguments(const QString& source, qint64 fromMs, qint64 lengthMs);

// SoX's input when it reads the WAV that FFmpeg writes: from its standard input. WAV from a pipe
// has no length in its header: --ignore-length reads it to its end.
QStringList SoxWavPipeInput();

// SoX reading that WAV from its standard input.
QStringList SoxPipeArguments(const QString& output, const QString& bitrate, const QString& speed,
                             SpeedEffect effect);

// "sox"  --ignore-length "source"  -C rate "output" speed factor (or: tempo -s factor)
QString SoxCommandLine(const QString& sox, const QString& source, const QString& output,
                       const QString& bitrate, const QString& speed, SpeedEffect effect);

// "ffmpeg" -nostdin -v error -i "source" -map 0:a:0 -vn -f wav -
QString DecoderCommandLine(const QString& ffmpeg, const QString& source);

// "sox"  --ignore-length -t wav -  -C rate "output" speed factor (or: tempo -s factor)
QString SoxPipeCommandLine(const QString& sox, const QString& output, const QString& bitrate,
                           const QString& speed, SpeedEffect effect);

// "ffmpeg" -i "file" 2> "capture"
QString ProbeCommandLine(const QString& ffmpeg, const QString& file, const QString& capture);
