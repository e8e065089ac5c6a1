#pragma once

#include "engine/tools/ConversionChain.h"

#include <QString>
#include <QStringList>
#include <optional>

// Loudness targets and what is measured, in LUFS (integrated loudness by ITU-R BS.1770) and dBTP
// (true peak).

// The targets a user can choose, from the quietest to the loudest.
inline constexpr double QuietestTarget = -30;
inline constexpr double LoudestTarget = -10;

// No result's true peak goes above this: a limiter holds it.
inline constexpr double PeakCeiling = -1;

// A loudness target; empty: the loudness is left unchanged.
using LoudnessTarget = std::optional<double>;

// What the measuring pass found for a file, or for a book's files together.
struct MeasuredLoudness {
    double lufs = 0;
    double truePeak = 0; // dBTP
    // Added to the gain: what the speed change's shift of pitch takes from the loudness, and where
    // the limiter holds the peaks, what it takes.
    double makeUp = 0;
};

// What a file's conversion does to its loudness: from what was measured (none: it could not be
// measured, as of pure silence, and the file keeps its level) to the target.
struct LoudnessChange {
    std::optional<double> before;
    double target = 0;
};

// The gain that takes measured to target. Where the peaks would then pass PeakCeiling, a limiter
// holds them.
GainChange GainFor(const MeasuredLoudness& measured, double target);

// The window's entries: "Unchanged", then the published targets ("−16 LUFS (podcasts)", ...).
const QStringList& LoudnessEntries();

// The entry for a target; a target that no entry names gets one of its own ("−19 LUFS").
QString LoudnessEntry(LoudnessTarget target);

// The target an entry names; unchanged for any text that is no entry.
LoudnessTarget LoudnessOfEntry(const QString& entry);

// The target a text gives: "Unchanged" (in any case) or a number from QuietestTarget to
// LoudestTarget, decimals allowed; nothing for any other text.
std::optional<LoudnessTarget> LoudnessOfText(const QString& text);

// How a target is stored: "Unchanged" or the number ("-16").
QString StoredLoudnessText(LoudnessTarget target);

// A level as people write it, with a true minus sign: "−16" or "−31.2".
QString LevelText(double level, int decimals);
