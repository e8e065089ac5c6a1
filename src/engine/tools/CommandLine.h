#pragma once

#include <QString>
#include <QStringList>

// The texts and argument lists the conversion hands to SoX and FFmpeg. The tools are always
// started with an argument list, never through a shell; the command-line texts are what a reader
// would type, shown when a tool cannot be started.

// The speed factor for SoX's speed effect: the percentage divided by 100 as plain decimal text,
// "." as the point, no exponent, no trailing zeros (57 gives "0.57", 150 "1.5", 100 "1").
QString SpeedText(int percent);

// A path as the tools are given it: absolute, so that no file name can be taken for one of their
// special names ("-", "|command", a URL).
QString ToolFileArgument(const QString& path);

// SoX's speed effect changes length and pitch together; its tempo effect (tuned for speech, -s)
// keeps the pitch.
enum class SpeedEffect { Speed, Tempo };

// The effect that changes the speed, with its options and the factor: what SoX is given after its
// input and output.
QStringList SpeedEffectArguments(SpeedEffect effect, const QString& speed);

// SoX reads every source to its end (--ignore-length): many files carry a length in their tags or
// headers that is wrong, and SoX would otherwise stop there without a word.
QStringList SoxArguments(const QString& source, const QString& output, const QString& bitrate,
                         const QString& speed, SpeedEffect effect);
QStringList ProbeArguments(const QString& file);

// FFmpeg decodes a source SoX cannot read: the first audio stream (the audio of a video too), at
// most two channels (more are mixed down, as an MP3 holds no more), as WAV on its standard output,
// which is SoX's standard input. Its metadata and chapters go to metadataFile in FFmpeg's own
// text form. With -v error it prints only what went wrong; its progress report, at the end only,
// says how much audio it decoded.
QStringList DecoderArguments(const QString& source, const QString& metadataFile);

// SoX reading that WAV from its standard input. WAV from a pipe has no length in its header:
// --ignore-length reads it to its end.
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
