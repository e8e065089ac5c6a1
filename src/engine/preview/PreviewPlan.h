#pragma once

#include "engine/choices/ConversionChoices.h"
#include "engine/tools/ConversionChain.h"

#include <QString>
#include <QStringList>
#include <optional>

// What a preview plays: about PreviewSourceMs of the source from a third into it (from its start
// when it is shorter than ShortSourceMs), at the chosen speed, pitch choice and bit rate.

inline constexpr qint64 PreviewSourceMs = 15000;
inline constexpr qint64 ShortSourceMs = 45000;

// The sound a preview hands to the sound output: signed 16-bit little-endian samples, the
// channels interleaved.
struct PcmFormat {
    int sampleRate = 44100;
    int channels = 2;

    int bytesPerFrame() const { return channels * 2; }
    qint64 microsecondsOf(qint64 bytes) const
    {
        return bytes / bytesPerFrame() * 1000000 / sampleRate;
    }
};

// The facts a preview needs of its source, read quickly from its headers (a 10-hour file is not
// read through); none where they cannot be read.
struct PreviewSourceFacts {
    std::optional<qint64> lengthMs;
    std::optional<int> kbps; // the rate a conversion keeping the source's own would encode at
};
PreviewSourceFacts ReadPreviewSourceFacts(const QString& source);

// Where a preview of a source of this length begins, in ms of the source.
qint64 PreviewStartMs(std::optional<qint64> sourceLengthMs);

// The rate a preview encodes at: the chosen one, else the source's own, else the usual rate.
int PreviewKbps(BitRate chosen, std::optional<int> sourceKbps);

// The conversion a preview plays: PreviewSourceMs of source from fromMs on, at the speed and pitch
// choice a conversion has, as MP3 at kbps on SoX's standard output. SoX reads an MP3 itself, and
// trims it; any other source comes from FFmpeg, already cut to the stretch. The pause cuts are
// the whole source's; those inside the stretch are taken out of it as a conversion takes them.
ConversionChain PreviewChain(const QString& source, qint64 fromMs, int kbps, int speedPercent,
                             bool keepPitch, const PauseCuts& pauseCuts = {});

// SoX reading that MP3 from its standard input and writing PCM in format to its standard output.
QStringList PreviewDecoderArguments(const PcmFormat& format);
