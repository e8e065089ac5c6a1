#pragma once

#include "engine/choices/ConversionChoices.h"
#include "engine/loudness/Loudness.h"

#include <QString>
#include <QStringList>
#include <optional>

// The conversion choices given on the command line; each one left out keeps the stored value.
struct ChoiceOverrides {
    std::optional<int> speedPercent;
    bool kbpsGiven = false;
    BitRate kbps; // when given; empty: each source's own rate
    std::optional<OutputFormat> format;
    std::optional<QString> outputFolder;
    bool besideSource = false;
    std::optional<bool> keepPitch;
    std::optional<bool> shortenPauses;
    std::optional<bool> keepFolders;
    std::optional<bool> skipConverted;
    std::optional<int> jobs;
    std::optional<LoudnessTarget> loudness;
};

// What a command line for the console asks for.
struct ConsoleRequest {
    enum class Action { Convert, Help, Version, Refused };
    Action action = Action::Refused;
    QString text;          // the help or version text, or why the command line cannot be followed
    QStringList names;     // the files and folders to convert, as given
    bool allFiles = false; // a folder adds every file of its tree, not only its audio files
    ChoiceOverrides overrides;
};

// True when the arguments (the program's path first) are meant for the console rather than for
// the window: an option beginning with "--", or -h, -? or -v, before any "--". The window takes
// names and Qt's own options, which begin with a single "-".
bool WantsConsole(const QStringList& arguments);

// Reads a console command line (the program's path first). Names after "--" may begin with "-".
ConsoleRequest ParseConsoleRequest(const QStringList& arguments);

// The names a window start is given, as absolute paths in the order given (relative names are
// taken from the working folder), or why they cannot be taken. arguments are what is left once Qt
// has taken its own options; a first "--" ends the options, and any other option is refused. A
// name that names nothing (an empty one) is skipped, and skipped says why.
struct WindowRequest {
    QStringList paths;
    QString refusal;
    QStringList skipped;
};
WindowRequest ParseWindowRequest(const QStringList& arguments);

// The choices with the command line's options put over them.
ConversionChoices WithOverrides(ConversionChoices choices, const ChoiceOverrides& overrides);
