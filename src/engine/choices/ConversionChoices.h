#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A bit rate in kbit/s; empty: each source is encoded at its own rate.
using BitRate = std::optional<int>;

// The kind of file results are written as: MP3 (by SoX itself), M4B (AAC-LC in an MP4 container)
// or Ogg Opus (both by FFmpeg, fed by SoX).
enum class OutputFormat { Mp3, M4b, Opus };

// Where the results go. A store edited by hand can leave neither option chosen.
enum class SaveLocation { ToFolder, BesideSource, Nowhere };

// The speeds a user can choose, in percent: the window's slider starts at 0 %, which a run then
// refuses; a conversion takes no speed below LowestSpeed.
inline constexpr int SlowestSpeedChoice = 0;
inline constexpr int LowestSpeed = 1;
inline constexpr int HighestSpeed = 200;

// SoX's tempo effect, which keeps the pitch, takes no speed below this.
inline constexpr int LowestSpeedKeepingPitch = 10;

// The usual bit rate: chosen on a first start, and used when a source's own rate cannot be read.
inline constexpr int UsualKbps = 128;

// The choices a conversion reads, as the window's controls (or the command line) hold them at the
// moment of reading.
struct ConversionChoices {
    int speedPercent = 100;
    bool keepPitch = false; // change the tempo only
    bool shortenPauses = false;
    BitRate kbps = UsualKbps;
    OutputFormat format = OutputFormat::Mp3;
    SaveLocation saveLocation = SaveLocation::ToFolder;
    QString outputFolder;
    // Results keep the sources' sub-folders below outputFolder.
    bool keepFolders = false;
    // A source whose result is there already is left alone.
    bool skipConverted = false;
    int jobs = 0; // files converted at the same time; 0: one per processor core
    // The loudness every book is brought to, in LUFS; empty: unchanged.
    std::optional<double> loudness;
};

// The number of files a run converts at the same time: the stored "Jobs" setting when it is a
// whole number from 1 to 64, else one per processor core.
int JobLimit(const QString& storedJobs);

// The fixed bit rates to choose from, from the highest down.
const QList<int>& FixedBitRates();

// The bit-rate entries to choose from: the input's own rate first, then the fixed rates from the
// highest down ("Same bit rate as input file", "320 kbps", ...).
const QStringList& BitRateEntries();

// The entry that names a bit rate.
QString BitRateEntry(BitRate kbps);

// The bit rate an entry names; nothing for a text that is none of the entries.
std::optional<BitRate> BitRateOfEntry(const QString& entry);

// The format entries to choose from, in the list's order: "MP3", "M4B (AAC)", "Opus".
const QStringList& FormatEntries();
QString FormatEntry(OutputFormat format);
// The format an entry names; nothing for a text that is none of the entries.
std::optional<OutputFormat> FormatOfEntry(const QString& entry);
// A result's file name ending: ".mp3", ".m4b" or ".opus".
QString ResultExtension(OutputFormat format);

// The save location the two option buttons give; when both are chosen (a store edited by hand),
// the second wins, as it does in the window.
SaveLocation SaveLocationOf(bool toFolder, bool besideSource);

// Why a run cannot start.
enum class StartProblem {
    NoFiles,
    NoOutputFolder,      // results go to a folder that is not named
    OutputIsNotAFolder,  // ... that names something else
    OutputFolderMissing, // ... that does not exist
    NoSpeed,             // below LowestSpeed
    TooSlowToKeepPitch,
};

// Why no sound can be made at this speed: below LowestSpeed, or too slow to keep the pitch.
std::optional<StartProblem> SpeedProblem(int speedPercent, bool keepPitch);

// Why a run with these choices cannot start, checking where results go, then the speed, then the
// pitch; nothing when it can. Only results beside their sources need no output folder: with no
// save option chosen the run goes on, and each file is told it has nowhere to go.
std::optional<StartProblem> ChoicesProblem(const ConversionChoices& choices);

// The same for a run over a list of listCount files, which must hold one at least.
std::optional<StartProblem> StartProblemOf(const ConversionChoices& choices, int listCount);
