#pragma once

#include <QString>
#include <QStringList>

// The choices a conversion reads, as the window's controls (or the command line) hold them at the
// moment of reading.
struct ConversionChoices {
    int speedPercent = 100;
    bool keepPitch = false; // change the tempo only
    int kbpsIndex = -1;     // 0: the input's own bit rate; -1: nothing chosen
    QString kbpsText;
    bool saveToFolder = true;      // "Save results to this folder:"
    bool saveBesideSource = false; // "Save results in folder of original file"
    QString outputFolder;
    // Results keep the sources' sub-folders below outputFolder.
    bool keepFolders = false;
    // A source whose result is there already is left alone.
    bool skipConverted = false;
    int jobs = 0; // files converted at the same time; 0: one per processor core
};

// The number of files a run converts at the same time: the stored "Jobs" setting when it is a
// whole number from 1 to 64, else one per processor core.
int JobLimit(const QString& storedJobs);

// SoX's tempo effect, which keeps the pitch, takes no speed below this.
inline constexpr int LowestSpeedKeepingPitch = 10;

// The bit-rate entries to choose from: the input's own rate first, then the fixed rates from the
// highest down.
const QStringList& BitRateEntries();
