#pragma once

#include "engine/audio/PauseCuts.h"
#include "engine/formats/OutputFormat.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// One conversion as the tools carry it out: FFmpeg decoding a source SoX cannot read (none for an
// MP3, which SoX reads itself), SoX's effects in their order, the encoder (SoX's own for MP3, else
// FFmpeg's, fed by SoX through a pipe) and where it writes.
// The tools' argument lists and the command-line texts shown when a tool cannot be started both
// come from it. The tools are always started with an argument list, never through a shell; the
// texts are what a reader would type.

// A stretch of the audio: lengthMs from fromMs on.
struct Trim {
    qint64 fromMs = 0;
    qint64 lengthMs = 0;
};

// SoX's speed effect changes length and pitch together; its tempo effect (tuned for speech) keeps
// the pitch.
struct SpeedChange {
    int percent = 100;
    bool keepPitch = false;
};

// A change of level by db decibels. With a ceiling (dBFS), a fast limiter holds the peaks there
// instead of letting them clip; the gain is then applied after the limiter's curve, as SoX's
// samples would clip were the gain applied first.
struct GainChange {
    double db = 0;
    std::optional<double> ceiling;
};

// The cuts are taken out of the pauses (PauseCuts), each join crossfaded over 20 ms by SoX's
// splice effect so that no click is heard.
using SoxEffect = std::variant<Trim, PauseCuts, SpeedChange, GainChange>;

// FFmpeg decodes a source SoX cannot read: the first audio stream (the audio of a video too), at
// most two channels (more are mixed down, as an MP3 holds no more), as WAV on its standard output,
// which is SoX's standard input. With -v error it prints only what went wrong.
struct FfmpegDecoder {
    // The whole source: its metadata and chapters go to metadataFile in FFmpeg's own text form,
    // and its progress report, at the end only, says how much audio it decoded.
    QString metadataFile;
    // Only this stretch, without metadata or progress report. FFmpeg seeks before it opens the
    // source, so that it starts there at once however long the source is.
    std::optional<Trim> stretch;
};

// SoX encoding MP3 at kbps.
struct Mp3Encoder {
    int kbps = 0;
};

// FFmpeg encoding the WAV that SoX writes to its standard input: AAC-LC in an MP4 container (M4B)
// or Opus in an Ogg container, at kbps. Opus at LowestStereoOpusKbps or less is mono: at such
// rates the bits go further on one channel, and spoken books lose nothing by it. The chapters of
// chaptersFile (FFmpeg's metadata text), when one is named, become the result's chapters.
struct FfmpegEncoder {
    OutputFormat format = OutputFormat::M4b;
    int kbps = 0;
    QString chaptersFile;
};
inline constexpr int LowestStereoOpusKbps = 24;

using Encoder = std::variant<Mp3Encoder, FfmpegEncoder>;

// Where the encoder writes its result: a file, or its standard output when none is named.
struct ChainOutput {
    QString file;    // what the encoder is given
    QString shownAs; // the file as the user knows it, in the command-line text
};

struct ConversionChain {
    QString source;
    std::optional<FfmpegDecoder> decoder;
    QList<SoxEffect> effects;
    Encoder encoder;
    ChainOutput output;

    // FFmpeg's encoder; none when SoX encodes MP3 itself.
    const FfmpegEncoder* ffmpegEncoder() const { return std::get_if<FfmpegEncoder>(&encoder); }

    // FFmpeg's arguments; none without a decoder.
    QStringList decoderArguments() const;
    QStringList soxArguments() const;
    // FFmpeg's arguments as the encoder; none when SoX encodes.
    QStringList encoderArguments() const;

    // "ffmpeg" -nostdin -v error -i "source" -map 0:a:0 -vn -f wav -
    QString decoderCommandLine(const QString& ffmpeg) const;
    // "sox"  (reading to its end) "source" (or: -t wav -)  -C rate "output" speed factor
    QString soxCommandLine(const QString& sox) const;
    // "ffmpeg" -nostdin -v error -f wav -i - -c:a aac -b:a 64k -f mp4 "output"
    QString encoderCommandLine(const QString& ffmpeg) const;
};

// SoX's arguments for the effects, in their order.
QStringList SoxEffectArguments(const QList<SoxEffect>& effects);

// SoX's input as every run of it reads one: a source file read to its end (many files state a
// wrong length), its name taken as it stands, never as a pattern; or the WAV on its standard input.
QStringList SoxFileInput(const QString& source);
QStringList SoxWavPipeInput();

// SoX's output as samples alone, with no header: 16-bit signed little-endian integers, channels
// interleaved at sampleRate, on its standard output.
QStringList SoxRawPcmOutput(int channels, int sampleRate);

// The conversion of source at speedPercent, keeping the pitch or not, to MP3 at kbps: decoded by
// FFmpeg unless SoX reads it itself. The decoder's metadata file is the caller's to name.
ConversionChain ChainFor(const QString& source, int speedPercent, bool keepPitch, int kbps,
                         const ChainOutput& output);
// The same to format, encoded by FFmpeg unless it is MP3. The encoder's chapters file is the
// caller's to name.
ConversionChain ChainFor(const QString& source, int speedPercent, bool keepPitch, int kbps,
                         OutputFormat format, const ChainOutput& output);

// FFmpeg writing the source's metadata and chapters, read from its headers, as its metadata text
// to file: "ffmpeg" -nostdin -v error -copyts -i "source" -f ffmetadata -
QStringList ChaptersReadArguments(const QString& source, const QString& file);
QString ChaptersReadCommandLine(const QString& ffmpeg, const QString& source);

// The chain taking cuts out of the source's audio before anything else; none are taken when
// cuts is empty.
void CutPauses(ConversionChain& chain, const PauseCuts& cuts);
