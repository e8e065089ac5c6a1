#include "engine/preview/PreviewPlan.h"

#include "engine/platform/AudioFileNames.h"
#include "engine/platform/FileTests.h"
#include "engine/tools/KeptBitrate.h"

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

// What decides the rate a conversion keeping the source's own encodes it at: an MP3's own rate;
// for a source FFmpeg decodes, whether it is lossless, and its stream's rate where one is told.
SourceRateFacts rateFacts(const QString& source, const TagLib::AudioProperties* properties)
{
    if (SoxReadsDirectly(source))
        return {true, false, properties->bitrate()};
    const int kbps = streamKbps(properties);
    return {false, isLossless(properties), kbps > 0 ? std::optional(kbps) : std::nullopt};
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
    facts.kbps = KeptKbps(rateFacts(source, properties));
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

ConversionChain PreviewChain(const QString& source, qint64 fromMs, int kbps, int speedPercent,
                             bool keepPitch, const PauseCuts& pauseCuts)
{
    ConversionChain chain = ChainFor(source, speedPercent, keepPitch, kbps, ChainOutput{});
    const Trim stretch{fromMs, PreviewSourceMs};
    CutPauses(chain, pauseCuts.within(fromMs, PreviewSourceMs));
    if (chain.decoder)
        chain.decoder->stretch = stretch;
    else
        chain.effects.prepend(stretch); // first: SoX seeks to it instead of decoding up to it

    return chain;
}

QStringList PreviewDecoderArguments(const PcmFormat& format)
{
    return QStringList{QStringLiteral("-t"), QStringLiteral("mp3"), QStringLiteral("-")} +
           SoxRawPcmOutput(format.channels, format.sampleRate);
}
