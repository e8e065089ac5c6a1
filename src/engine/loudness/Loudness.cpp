#include "engine/loudness/Loudness.h"

#include <QList>
#include <cmath>

namespace {

const QString Unchanged = QStringLiteral("Unchanged");
const QChar Minus(0x2212);

struct NamedTarget {
    double lufs;
    const char* name;
};

const QList<NamedTarget>& NamedTargets()
{
    static const QList<NamedTarget> targets = {
        {-16, "podcasts"}, {-18, "spoken word"}, {-20, "audiobooks"}, {-23, "broadcast"}};
    return targets;
}

// "−16" or "−18.5": no decimals for a whole number.
QString TargetText(double lufs)
{
    return LevelText(lufs, lufs == std::round(lufs) ? 0 : 1);
}

// The limiter holds the samples' peaks; the peaks between the samples and the MP3 encoder's
// overshoot come on top. Measured on encoded results of peaky sources, these 2 dB keep their true
// peaks below PeakCeiling.
constexpr double LimiterCeiling = PeakCeiling - 2;

} // namespace

QString LevelText(double level, int decimals)
{
    const QString digits = QString::number(std::abs(level), 'f', decimals);
    return level < 0 ? Minus + digits : digits;
}

GainChange GainFor(const MeasuredLoudness& measured, double target)
{
    GainChange change{target - measured.lufs + measured.makeUp, std::nullopt};
    // A gain that lowers the samples below the limiter's ceiling needs no limiter.
    if (measured.truePeak + change.db > PeakCeiling && change.db > LimiterCeiling)
        change.ceiling = LimiterCeiling;
    return change;
}

const QStringList& LoudnessEntries()
{
    static const QStringList entries = [] {
        QStringList list{Unchanged};
        for (const NamedTarget& target : NamedTargets())
            list << QStringLiteral("%1 LUFS (%2)")
                        .arg(TargetText(target.lufs), QLatin1String(target.name));
        return list;
    }();
    return entries;
}

QString LoudnessEntry(LoudnessTarget target)
{
    if (!target)
        return Unchanged;
    for (qsizetype i = 0; i < NamedTargets().size(); ++i)
        if (NamedTargets().at(i).lufs == *target)
            return LoudnessEntries().at(i + 1);
    return TargetText(*target) + QStringLiteral(" LUFS");
}

std::optional<LoudnessTarget> LoudnessOfText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(Unchanged, Qt::CaseInsensitive) == 0)
        return LoudnessTarget();
    QString number = trimmed;
    number.replace(Minus, QLatin1Char('-'));
    bool ok = false;
    const double lufs = number.toDouble(&ok);
    if (!ok || !std::isfinite(lufs) || lufs < QuietestTarget || lufs > LoudestTarget)
        return std::nullopt;
    return LoudnessTarget(lufs);
}

LoudnessTarget LoudnessOfEntry(const QString& entry)
{
    return LoudnessOfText(entry.section(QLatin1Char(' '), 0, 0)).value_or(std::nullopt);
}

QString StoredLoudnessText(LoudnessTarget target)
{
    return target ? QString::number(*target) : Unchanged;
}
