#include "engine/choices/ConversionChoices.h"

#include "engine/platform/FileTests.h"

#include <QRegularExpression>
#include <QThread>
#include <algorithm>

namespace {

const QString RateSuffix = QStringLiteral(" kbps");

} // namespace

int JobLimit(const QString& storedJobs)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^\\s*[0-9]{1,2}\\s*$"));
    if (wholeNumber.match(storedJobs).hasMatch()) {
        const int jobs = storedJobs.trimmed().toInt();
        if (jobs >= 1 && jobs <= 64)
            return jobs;
    }
    return std::max(1, QThread::idealThreadCount());
}

const QList<int>& FixedBitRates()
{
    static const QList<int> rates = {320, 256, 224, 192, 160, 144, 128, 112, 96,
                                     80,  64,  56,  48,  40,  32,  24,  16,  8};
    return rates;
}

const QStringList& BitRateEntries()
{
    static const QStringList entries = [] {
        QStringList all = {BitRateEntry(std::nullopt)};
        for (const int kbps : FixedBitRates())
            all.append(BitRateEntry(kbps));
        return all;
    }();
    return entries;
}

QString BitRateEntry(BitRate kbps)
{
    return kbps ? QString::number(*kbps) + RateSuffix
                : QStringLiteral("Same bit rate as input file");
}

std::optional<BitRate> BitRateOfEntry(const QString& entry)
{
    const qsizetype index = BitRateEntries().indexOf(entry);
    if (index < 0)
        return std::nullopt;
    return index == 0 ? BitRate() : BitRate(FixedBitRates().at(index - 1));
}

const QStringList& FormatEntries()
{
    static const QStringList entries = {QStringLiteral("MP3"), QStringLiteral("M4B (AAC)"),
                                        QStringLiteral("Opus")};
    return entries;
}

QString FormatEntry(OutputFormat format)
{
    return FormatEntries().at(int(format));
}

std::optional<OutputFormat> FormatOfEntry(const QString& entry)
{
    const qsizetype index = FormatEntries().indexOf(entry);
    return index < 0 ? std::nullopt : std::optional(OutputFormat(index));
}

QString ResultExtension(OutputFormat format)
{
    switch (format) {
    case OutputFormat::M4b:
        return QStringLiteral(".m4b");
    case OutputFormat::Opus:
        return QStringLiteral(".opus");
    case OutputFormat::Mp3:
        break;
    }
    return QStringLiteral(".mp3");
}

SaveLocation SaveLocationOf(bool toFolder, bool besideSource)
{
    if (besideSource)
        return SaveLocation::BesideSource;
    return toFolder ? SaveLocation::ToFolder : SaveLocation::Nowhere;
}

std::optional<StartProblem> ChoicesProblem(const ConversionChoices& choices)
{
    if (choices.saveLocation != SaveLocation::BesideSource) {
        if (choices.outputFolder.isEmpty())
            return StartProblem::NoOutputFolder;
        const std::optional<bool> isFolder = FolderExists(choices.outputFolder);
        if (isFolder == false && FileExists(choices.outputFolder))
            return StartProblem::OutputIsNotAFolder;
        if (isFolder != true)
            return StartProblem::OutputFolderMissing;
    }
    return SpeedProblem(choices.speedPercent, choices.keepPitch);
}

std::optional<StartProblem> SpeedProblem(int speedPercent, bool keepPitch)
{
    if (speedPercent < LowestSpeed)
        return StartProblem::NoSpeed;
    if (keepPitch && speedPercent < LowestSpeedKeepingPitch)
        return StartProblem::TooSlowToKeepPitch;
    return std::nullopt;
}

std::optional<StartProblem> StartProblemOf(const ConversionChoices& choices, int listCount)
{
    if (listCount <= 0)
        return StartProblem::NoFiles;
    return ChoicesProblem(choices);
}
