#pragma once

#include "engine/formats/BitRates.h"
#include "engine/formats/OutputFormat.h"

#include <QString>
#include <optional>

// Where the results go. A store edited by hand can leave neither option chosen.
enum class SaveLocation { ToFolder, BesideSource, Nowhere };

// The speeds a user can choose, in percent: the window's slider starts at 0 %, which a run then
// refuses; a conversion takes no speed below LowestSpeed.
inline constexpr int SlowestSpeedChoice = 0;
inline constexpr int LowestSpeed = 1;
inline constexpr int HighestSpeed = 200;

// SoX's tempo effect, which keeps the pitch, takes no speed below this.
inline constexpr int LowestSpeedKeepingPitch = 10;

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
