#include "engine/preview/PreviewPlan.h"

#include "engine/platform/AudioFileNames.h"
#include "engine/platform/FileTests.h"
#include "engine/tools/BitrateProbe.h"
#include "engine/tools/CommandLine.h"

#include <QFile>
#include <taglib/aifffile.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/flacproperties.h>
#include <taglib/mp4properties.h>
#include <taglib/vorbisproperties.h>
#include <taglib/wavfile.h>

namespace {

bool isLossless(const TagLib::AudioProperties* properties)
{
    if (const auto* mp4 = dynamic_cast<const TagLib::MP4::Properties*>(properties))
        return mp4->codec() == TagLib::MP4::Properties::ALAC;
    return dynamic_cast<const TagLib::FLAC::Properties*>(properties) ||
           dynamic_cast<const TagLib::RIFF::WAV::Properties*>(properties) ||
           dynamic_cast<const TagLib::RIFF::AIFF::Properties*>(properties);
}

// The stream's own rate in kbit/s: Vorbis names it in its header (what it averages over a file
// depends on the sound), every other kind averages it over the file.
int streamKbps(const TagLib::AudioProperties* properties)
{
    const auto* vorbis = dynamic_cast<const TagLib::Vorbis::Properties*>(properties);
    if (vorbis && vorbis->bitrateNominal() > 0)
        return vorbis->bitrateNominal() / 1000;
    return properties->bitrate();
}

// The rate a conversion encodes the source at when it keeps the source's own: an MP3's own rate;
// for a source FFmpeg decodes, the list's rate at or below its own, the highest for lossless audio.
std::optional<int> ownKbps(const QString& source, const TagLib::AudioProperties* properties)
{
    if (SoxReadsDirectly(source))
        return UsableBitrate(QString::number(properties->bitrate()));
    if (isLossless(properties))
        return FixedBitRates().constFirst();
    const int kbps = streamKbps(properties);
    return kbps > 0 ? std::optional(ListRateAtOrBelow(kbps)) : std::nullopt;
}

} // namespace

PreviewSourceFacts ReadPreviewSourceFacts(const QString& source)
{
    // Only a regular file is opened: a named pipe would hold the window until something wrote.
    if (!FileExistsOnDisk(source))
        return {};
    const TagLib::FileRef file(QFile::encodeName(source).constData(), true,
                               TagLib::AudioProperties::Fast);
    const TagLib::AudioProperties* properties = file.audioProperties();
    if (!properties)
        return {};
    PreviewSourceFacts facts;
    if (properties->lengthInMilliseconds() > 0)
        facts.lengthMs = properties->lengthInMilliseconds();
    facts.kbps = ownKbps(source, properties);
    return facts;
}

qint64 PreviewStartMs(std::optional<qint64> sourceLengthMs)
{
    if (!sourceLengthMs || *sourceLengthMs < ShortSourceMs)
        return 0;
    return *sourceLengthMs / 3;
}

int PreviewKbps(BitRate chosen, std::optional<int> sourceKbps)
{
    return chosen.value_or(sourceKbps.value_or(UsualKbps));
}

QStringList PreviewEncoderArguments(const QString& source, qint64 fromMs, int kbps,
                                    int speedPercent, bool keepPitch)
{
    const QStringList encoding{QStringLiteral("-C"), QString::number(kbps), QStringLiteral("-t"),
                               QStringLiteral("mp3"), QStringLiteral("-")};
    const QStringList speed = SpeedEffectArguments(
        keepPitch ? SpeedEffect::Tempo : SpeedEffect::Speed, SpeedText(speedPercent));
    if (!SoxReadsDirectly(source))
        return SoxWavPipeInput() + encoding + speed;
    // trim comes first, so SoX seeks to the start instead of decoding up to it.
    return SoxFileInput(source) + encoding +
           QStringList{QStringLiteral("trim"), SecondsText(fromMs), SecondsText(PreviewSourceMs)} +
           speed;
}

QStringList PreviewSourceDecoderArguments(const QString& source, qint64 fromMs)
{
    if (SoxReadsDirectly(source))
        return {};
    return DecoderStretchArguments(source, fromMs, PreviewSourceMs);
}

QStringList PreviewDecoderArguments(const PcmFormat& format)
{
    return {QStringLiteral("-t"),
            QStringLiteral("mp3"),
            QStringLiteral("-"),
            QStringLiteral("-t"),
            QStringLiteral("raw"),
            QStringLiteral("-e"),
            QStringLiteral("signed-integer"),
            QStringLiteral("-b"),
            QStringLiteral("16"),
            QStringLiteral("-L"),
            QStringLiteral("-c"),
            QString::number(format.channels),
            QStringLiteral("-r"),
            QString::number(format.sampleRate),
            QStringLiteral("-")};
}
