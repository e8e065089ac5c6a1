#pragma once

#include "engine/choices/Mp3BitRates.h"
#include "engine/loudness/Loudness.h"
#include "engine/tools/FileFailure.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct UntaggedFile;
struct RateChangedFile;

// One file named in the box that ends a run, and why it is named (empty when the list's title
// says it all).
struct ReportEntry {
    QString path;
    QString reason;
};

// A titled list of files in that box. The title is the list's own line ("2 files could not be
// converted:"); the standard lists are made by the functions below.
struct ReportList {
    QString title;
    QList<ReportEntry> entries;

    // "N files could not be converted:", each with its reason.
    static ReportList notConverted(const QList<ReportEntry>& failures);
    // "N files were converted without all of their tags:", each with its reason.
    static ReportList convertedWithoutTags(const QList<ReportEntry>& files);
    // "N files were converted at <kbps> kbps because their bit rates could not be read:".
    static ReportList convertedAtFallbackBitrate(const QStringList& paths, int kbps);
    // "N files were converted at other bit rates than the ones asked for:", each with its
    // EncodedRateSentence.
    static ReportList convertedAtOtherBitrate(const QList<ReportEntry>& files);
    // "N unfinished results could not be removed; delete them:", for partials a folder kept.
    static ReportList partialsLeft(const QStringList& paths);
};

// The box that ends a run. text is what the box shows: short enough for any screen, with at
// most MaxListedEntries files, long paths elided in the middle and long reasons cut. details
// hold the whole report, every file with its full path and reason, for the box's details
// where it can be selected and copied; empty when text already says everything.
struct RunReport {
    QString text;
    QString details;

    static constexpr int MaxListedEntries = 10;
};

// The report of a run: the heading ("Done.") and then each non-empty list, in order, separated
// by blank lines. Lines end with "\r\n"; entries with a reason are separated by blank lines,
// entries without one follow line by line. When the lists hold more than MaxListedEntries
// files together, the lists share the room, and each list that had to leave files out ends
// with "… and N more". Each reason leaves out the quoted path of its own file
// (ReasonWithoutPath), which is named just above it.
RunReport MakeRunReport(const QString& heading, const QList<ReportList>& lists);

// Why a file was not converted, in the words the box, the list and the console show.
QString FailureText(const FileFailure& failure);

// The failures as the entries of the box's list, each with its reason.
QList<ReportEntry> FailureEntries(const QList<FileFailure>& failures);

// The files converted without all of their tags, each with why.
QList<ReportEntry> UntaggedEntries(const QList<UntaggedFile>& files);
// The files converted at another rate than the one asked for, each with its EncodedRateSentence.
QList<ReportEntry> RateChangedEntries(const QList<RateChangedFile>& files);

// Why a converted file has the rate it has, when that is not the rate asked for: "converted at
// 128 kbps because its bit rate could not be read", "converted at 128 kbps: MP3 at 44.1 kHz has
// no 144 kbps", or both at once ("converted at 64 kbps: its bit rate could not be read, and MP3
// at 8 kHz has no 128 kbps"); empty when it has the rate asked for.
QString EncodedRateText(bool guessed, const std::optional<RateChange>& change);
// The same as a sentence of its own, for the box and an entry's tooltip: "Converted at 128 kbps:
// MP3 at 44.1 kHz has no 144 kbps."
QString EncodedRateSentence(bool guessed, const std::optional<RateChange>& change);

// "Loudness −31.2 → −16.0 LUFS", or, for a file that could not be measured, why it keeps its level.
QString LoudnessChangeText(const LoudnessChange& change);

// What a run says of a file it left alone because it is a result itself ("already converted at
// 150 %").
QString ConvertedAtText(int speedPercent);

// "Done."
QString DoneHeading();
// "Stopped.", then "N of M files were converted."
QString StoppedHeading(int converted, int count);
// "N files were already converted and were skipped."; empty for none.
QString SkippedSentence(int skipped);
// "Shorter pauses saved 12 min 30 s."; empty when nothing was saved.
QString PausesSavedSentence(qint64 savedMs);

// reason without the quoted source path a tool repeats although it is named above the reason:
// "sox FAIL formats: can't open input file `/m/a.mp3': Invalid argument" gives "sox FAIL
// formats: can't open input file: Invalid argument". Only the exact path in SoX's quotes
// (`path' or 'path') is left out, and only where the sentence still reads well: after a blank
// or at the start, and before a colon or at the end. Any other path (a temporary file, the
// output) stays.
QString ReasonWithoutPath(const QString& reason, const QString& source);
