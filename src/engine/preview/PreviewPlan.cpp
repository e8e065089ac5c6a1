#include "engine/preview/PreviewPlan.h"

#include "engine/platform/FileTests.h"
#include "engine/tools/BitrateProbe.h"
#include "engine/tools/CommandLine.h"

#include <QFile>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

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
    facts.kbps = UsableBitrate(QString::number(properties->bitrate()));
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
    const auto seconds = [](qint64 ms) { return QString::number(double(ms) / 1000, 'f', 3); };
    // trim comes first, so SoX seeks to the start instead of decoding up to it.
    return QStringList{QStringLiteral("--ignore-length"),
                       ToolFileArgument(source),
                       QStringLiteral("-C"),
                       QString::number(kbps),
                       QStringLiteral("-t"),
                       QStringLiteral("mp3"),
                       QStringLiteral("-"),
                       QStringLiteral("trim"),
                       seconds(fromMs),
                       seconds(PreviewSourceMs)} +
           SpeedEffectArguments(keepPitch ? SpeedEffect::Tempo : SpeedEffect::Speed,
                                SpeedText(speedPercent));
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
