/*
 * Turns a run's outcomes into the words shown in the box that ends it, and into the list's details
 * and tooltips. Factory functions build titled ReportLists. MakeRunReport joins them under a
 * heading twice: once shortened, with at most MaxListedEntries entries shared round the lists, and
 * once whole. It keeps the whole version as details only when the two differ. FailureText turns
 * each FileFailure kind into a sentence, and the smaller helpers supply the rate, loudness, pause
 * and heading phrases. ReasonWithoutPath removes a tool's quoted copy of the source path from a
 * reason that is shown under that path.
 */
#include "dialogs/RunReport.h"

#include "engine/choices/ConversionChoices.h"
#include "engine/platform/DurationText.h"
#include "engine/platform/FileNames.h"
#include "engine/platform/ShortText.h"
#include "engine/run/ConversionRun.h"

#include <algorithm>

namespace {

// Lines end with "\r\n"; a blank line separates the lists, and the entries that carry reasons.
const QString LineBreak = QStringLiteral("\r\n");
const QString BlankLine = QStringLiteral("\r\n\r\n");

// Longer paths are elided in the box; the width of a wide message box.
constexpr qsizetype MaxPathChars = 100;
// A reason is cut to a few lines of the box, and a path inside it is elided like a file's.
constexpr qsizetype MaxReasonChars = 200;
// A shortened reason first has its long words elided to MaxPathChars, then it is cut to 200
// characters and 3 lines (see EntryText).
constexpr qsizetype MaxReasonLines = 3;

// Files named without a reason: the list's title says it.
QList<ReportEntry> PathEntries(const QStringList& paths)
{
    // The entries have empty reasons, so ListText puts them one per line under the title.
    QList<ReportEntry> entries;
    for (const QString& path : paths)
        entries.append({path, {}});
    return entries;
}

QString CountedTitle(qsizetype count, const QString& one, const QString& many)
{
    // many gets the count in its lowest placeholder, so 3 gives "3 files could not be converted:".
    // Empty lists never reach the box, because MakeRunReport skips them.
    return count == 1 ? one : many.arg(count);
}

QString EntryText(const ReportEntry& entry, bool shorten)
{
    // The path is removed before shortening, so the cut applies only to the reason's own words.
    QString reason = ReasonWithoutPath(entry.reason, entry.path);
    if (shorten)
        reason = CutText(ElideLongWords(reason, MaxPathChars), MaxReasonChars, MaxReasonLines);
    const QString path = shorten ? ElideMiddle(entry.path, MaxPathChars) : entry.path;
    // An entry without a reason is just its path.
    return reason.isEmpty() ? path : path + LineBreak + reason;
}

// The list with its first `shown` entries.
QString ListText(const ReportList& list, qsizetype shown, bool shorten)
{
    // If any one entry has a reason, every entry in the list is separated by a blank line, so the
    // list reads the same way throughout.
    const bool withReasons = std::any_of(list.entries.cbegin(), list.entries.cend(),
                                         [](const ReportEntry& e) { return !e.reason.isEmpty(); });
    QString text = list.title;
    for (qsizetype i = 0; i < shown; ++i)
        text +=
            (i == 0 || withReasons ? BlankLine : LineBreak) + EntryText(list.entries[i], shorten);
    if (shown < list.entries.size())
        text += BlankLine + QStringLiteral("\u2026 and %1 more").arg(list.entries.size() - shown);
    return text;
}

// How many entries of each list the box shows: the room goes round the lists one entry at a
// time, so that a long list cannot crowd out the others.
QList<qsizetype> Shares(const QList<ReportList>& lists, qsizetype room)
{
    QList<qsizetype> shares(lists.size(), 0);
    bool gave = true;
    // gave stops the loop once every list is fully shown, so room can be left over when the lists
    // hold fewer than `room` entries in all.
    while (room > 0 && gave) {
        gave = false;
        // With room 10 and lists of 8, 1 and 5 entries, the rounds give 1,1,1, then 2,1,2, then
        // 3,1,3, then 4,1,4, and last 5,1,4, when the room runs out partway through the round.
        for (qsizetype i = 0; i < lists.size() && room > 0; ++i) {
            if (shares[i] < lists[i].entries.size()) {
                ++shares[i];
                --room;
                gave = true;
            }
        }
    }
    return shares;
}

QString Seconds(double ms)
{
    // Milliseconds become seconds with one decimal, so 61500 gives "61.5".
    return QString::number(ms / 1000, 'f', 1);
}

// The words of the tool's failure, with what this program found wrong with the source.
QString ToolText(const FileFailure& failure, const QString& said)
{
    // The problem this program found is appended after a single space.
    return failure.sourceProblem.isEmpty() ? said : said + QLatin1Char(' ') + failure.sourceProblem;
}

// Why the source is cut short: FFmpeg's complaint, else what this program found.
QString CutShortText(const FileFailure& failure)
{
    // FFmpeg's own message wins. Next comes the problem this program found, and only then the
    // durations: 61500 of 180000 ms gives "the file holds 61.5 s of the 180.0 s it says it lasts."
    if (!failure.toolMessage.isEmpty())
        return failure.toolMessage;
    const QString found = failure.sourceProblem.isEmpty()
                              ? QStringLiteral("the file holds %1 s of the %2 s it says it lasts")
                                    .arg(Seconds(failure.resultMs), Seconds(failure.expectedMs))
                              : failure.sourceProblem;
    return found + QLatin1Char('.');
}

} // namespace

ReportList ReportList::notConverted(const QList<ReportEntry>& failures)
{
    return {CountedTitle(failures.size(), QStringLiteral("1 file could not be converted:"),
                         QStringLiteral("%1 files could not be converted:")),
            failures};
}

ReportList ReportList::convertedWithoutTags(const QList<ReportEntry>& files)
{
    return {CountedTitle(files.size(),
                         QStringLiteral("1 file was converted without all of its tags:"),
                         QStringLiteral("%1 files were converted without all of their tags:")),
            files};
}

ReportList ReportList::convertedAtFallbackBitrate(const QStringList& paths, int kbps)
{
    const QString one =
        QStringLiteral("1 file was converted at %1 kbps because its bit rate could not be read:");
    const QString many = QStringLiteral(
        "%2 files were converted at %1 kbps because their bit rates could not be read:");
    // kbps fills %1 in both texts and leaves %2 in many, which CountedTitle's arg then fills as
    // the lowest placeholder left: 3 paths at 128 give "3 files were converted at 128 kbps
    // because…".
    return {CountedTitle(paths.size(), one.arg(kbps), many.arg(kbps)), PathEntries(paths)};
}

ReportList ReportList::partialsLeft(const QStringList& paths)
{
    return {CountedTitle(paths.size(),
                         QStringLiteral("1 unfinished result could not be removed; delete it:"),
                         QStringLiteral("%1 unfinished results could not be removed; delete "
                                        "them:")),
            PathEntries(paths)};
}

ReportList ReportList::convertedAtOtherBitrate(const QList<ReportEntry>& files)
{
    return {
        CountedTitle(
            files.size(),
            QStringLiteral("1 file was converted at another bit rate than the one asked for:"),
            QStringLiteral("%1 files were converted at other bit rates than the ones asked for:")),
        files};
}

RunReport MakeRunReport(const QString& heading, const QList<ReportList>& lists)
{
    // Shares are worked out over all the lists; an empty list gets 0 and is skipped below.
    const QList<qsizetype> shares = Shares(lists, RunReport::MaxListedEntries);
    QString text = heading;
    QString whole = heading;
    for (qsizetype i = 0; i < lists.size(); ++i) {
        const ReportList& list = lists[i];
        if (list.entries.isEmpty())
            continue;
        text += BlankLine + ListText(list, shares[i], true);
        // The whole version lists every entry with full paths and uncut reasons.
        whole += BlankLine + ListText(list, list.entries.size(), false);
    }
    // details stay empty when nothing was shortened or left out, so the box has nothing to hide
    // behind "Show Details...".
    return {text, text == whole ? QString() : whole};
}

QString FailureText(const FileFailure& failure)
{
    using Kind = FileFailure::Kind;
    // Each kind returns from its own case; the return after the switch covers a value that matches
    // no named kind.
    switch (failure.kind) {
    case Kind::ZeroSpeed:
        return QStringLiteral("A speed of 0 % cannot be converted.");
    case Kind::NoSaveOption:
        return QStringLiteral("No save option is selected.");
    case Kind::SourceNameNotValid:
        return NameNotValidReason();
    case Kind::SourceNotRegular:
        return QStringLiteral("The source is not a regular file: it is %1.")
            .arg(failure.toolMessage);
    case Kind::FolderNotWritable:
        return QStringLiteral("Cannot write in the folder \"%1\": %2")
            .arg(failure.path, failure.toolMessage);
    case Kind::SubFolderNotMade:
        return QStringLiteral("The folder \"%1\" cannot be made: %2")
            .arg(failure.path, failure.toolMessage);
    case Kind::SubFolderIsLink:
        return QStringLiteral("The folder \"%1\" is a link; results are never written through "
                              "links.")
            .arg(failure.path);
    case Kind::SubFolderBlocked:
        return QStringLiteral("The folder \"%1\" cannot be made: a file of that name is in the "
                              "way.")
            .arg(failure.path);
    case Kind::ToolMissing:
    // A missing tool and a failed tool both report the tool's message, followed by any problem
    // found in the source.
    case Kind::ToolFailed:
        return ToolText(failure, failure.toolMessage);
    case Kind::ToolSilent:
        return QStringLiteral("SoX ended with exit code %1.").arg(failure.exitCode);
    case Kind::ToolCrashed:
        return failure.toolMessage.isEmpty()
                   ? QStringLiteral("SoX stopped unexpectedly.")
                   : ToolText(failure,
                              QStringLiteral("SoX stopped unexpectedly: ") + failure.toolMessage);
    case Kind::EmptyResult:
        return QStringLiteral("SoX wrote an empty file.");
    case Kind::FolderVanished:
        return QStringLiteral("The folder \"%1\" vanished while the file was being converted.")
            .arg(failure.path);
    case Kind::PartialRemoved:
        return QStringLiteral("The unfinished result \"%1\" was removed while SoX wrote it.")
            .arg(failure.path);
    case Kind::SourceChanged:
        return QStringLiteral("The source changed while it was being converted. Nothing was "
                              "replaced; convert it again once nothing else changes it.");
    case Kind::ResultWithoutAudio:
        return QStringLiteral("The result holds no MP3 audio.");
    case Kind::WrongLength:
        return QStringLiteral("The result is %1 s long but should be %2 s.")
            .arg(Seconds(failure.resultMs), Seconds(failure.expectedMs));
    case Kind::NoSpace:
        return QStringLiteral("No space left on the device that holds \"%1\". Nothing was "
                              "replaced; make room there and convert the file again.")
            .arg(failure.path);
    case Kind::NotWritten:
        return QStringLiteral("The result could not be written: %1").arg(failure.toolMessage);
    case Kind::NotSaved:
        return QStringLiteral("The result could not be saved as \"%1\": %2")
            .arg(failure.path, failure.toolMessage);
    case Kind::NameTaken:
        return QStringLiteral("Another file took the name \"%1\" while this one was being "
                              "converted; that file was kept and the result was not saved.")
            .arg(failure.path);
    case Kind::DecoderNotStarted:
        // The message prepared when the decoder could not start is passed through unchanged.
        return failure.toolMessage;
    case Kind::DecoderFailed:
        // The "ffmpeg: " prefix is added only to FFmpeg's own words; without them, the exit code
        // is named instead.
        return failure.toolMessage.isEmpty()
                   ? QStringLiteral("FFmpeg ended with exit code %1.").arg(failure.exitCode)
                   : QStringLiteral("ffmpeg: ") + failure.toolMessage;
    case Kind::DecoderCrashed:
        return failure.toolMessage.isEmpty()
                   ? QStringLiteral("FFmpeg stopped unexpectedly.")
                   : QStringLiteral("FFmpeg stopped unexpectedly: ") + failure.toolMessage;
    case Kind::SourceCutShort:
        return QStringLiteral("FFmpeg could not decode all of the source: ") +
               CutShortText(failure);
    case Kind::NoDecodedLength:
        return QStringLiteral("FFmpeg did not tell how much of the source it decoded.");
    case Kind::EncoderFailed:
        return failure.toolMessage.isEmpty()
                   ? QStringLiteral("FFmpeg's encoder ended with exit code %1.")
                         .arg(failure.exitCode)
                   : QStringLiteral("ffmpeg: ") + failure.toolMessage;
    }
    return failure.toolMessage;
}

QList<ReportEntry> FailureEntries(const QList<FileFailure>& failures)
{
    QList<ReportEntry> entries;
    for (const FileFailure& failure : failures)
        entries.append({failure.source, FailureText(failure)});
    return entries;
}

QString EncodedRateText(bool guessed, const std::optional<RateChange>& change)
{
    const QString unread = QStringLiteral("its bit rate could not be read");
    // With no rate change, there is text only when the rate was guessed; a read rate that was kept
    // gives empty text.
    if (!change)
        return guessed ? QStringLiteral("converted at %1 kbps because ").arg(UsualKbps) + unread
                       : QString();
    const QString lacking = QStringLiteral("MP3 at %1 has no %2 kbps")
                                .arg(SampleRateText(change->mp3SampleRate))
                                .arg(change->wantedKbps);
    // When both the guess and the change apply, the two reasons are joined after the made rate.
    return QStringLiteral("converted at %1 kbps: ").arg(change->madeKbps) +
           (guessed ? unread + QStringLiteral(", and ") + lacking : lacking);
}

QString EncodedRateSentence(bool guessed, const std::optional<RateChange>& change)
{
    const QString text = EncodedRateText(guessed, change);
    // The first letter is raised and a full stop added; empty text stays empty, so callers can
    // drop it.
    return text.isEmpty() ? text : text.front().toUpper() + text.mid(1) + QLatin1Char('.');
}

QString LoudnessChangeText(const LoudnessChange& change)
{
    // A missing before-level means the file could not be measured, and the target level is not
    // mentioned.
    if (!change.before)
        return QStringLiteral("Loudness not measurable (silence?): level kept");
    return QStringLiteral("Loudness %1 → %2 LUFS")
        .arg(LevelText(*change.before, 1), LevelText(change.target, 1));
}

QString DoneHeading()
{
    return QStringLiteral("Done.");
}

QString StoppedHeading(int converted, int count)
{
    return QStringLiteral("Stopped.") + LineBreak +
           (count == 1
                ? QStringLiteral("%1 of 1 file was converted.").arg(converted)
                : QStringLiteral("%1 of %2 files were converted.").arg(converted).arg(count));
}

QString SkippedSentence(int skipped)
{
    // Zero or a negative count gives empty text, so the caller can leave the sentence out.
    if (skipped <= 0)
        return {};
    return CountedTitle(skipped, QStringLiteral("1 file was already converted and was skipped."),
                        QStringLiteral("%1 files were already converted and were skipped."));
}

QString PausesSavedSentence(qint64 savedMs)
{
    if (savedMs <= 0)
        return {};
    return QStringLiteral("Shorter pauses saved %1.").arg(TimeToTheSecondText(savedMs));
}

QString ReasonWithoutPath(const QString& reason, const QString& source)
{
    if (source.isEmpty())
        return reason;
    QString result = reason;
    // SoX may open the quote with a backquote or a plain quote; both forms are closed by a plain
    // quote.
    for (const QChar open : {QLatin1Char('`'), QLatin1Char('\'')}) {
        const QString quoted = open + source + QLatin1Char('\'');
        qsizetype at = 0;
        while ((at = result.indexOf(quoted, at)) >= 0) {
            const qsizetype end = at + quoted.size();
            const bool before = at == 0 || result.at(at - 1) == QLatin1Char(' ');
            // A match inside a longer word, such as "`x'.tmp", fails one of these checks and is
            // left in place.
            const bool after = end == result.size() || result.at(end) == QLatin1Char(':');
            if (!before || !after) {
                at = end;
                continue;
            }
            // "file `x': why" keeps "file: why"; "`x': why" at the start keeps "why".
            qsizetype from = at > 0 ? at - 1 : at;
            qsizetype to = end;
            if (at == 0 && result.mid(end, 2) == QLatin1String(": "))
                to += 2;
            result.remove(from, to - from);
            // Scanning resumes where the removal began, so text that slid into place is checked as
            // well.
            at = from;
        }
    }
    return result;
}

QString ConvertedAtText(int speedPercent)
{
    // A speed of 150 gives "already converted at 150 %".
    return QStringLiteral("already converted at %1 %").arg(speedPercent);
}

QList<ReportEntry> UntaggedEntries(const QList<UntaggedFile>& files)
{
    QList<ReportEntry> entries;
    for (const UntaggedFile& file : files)
        entries.append({file.source, file.problem});
    return entries;
}

QList<ReportEntry> RateChangedEntries(const QList<RateChangedFile>& files)
{
    QList<ReportEntry> entries;
    for (const RateChangedFile& file : files)
        entries.append({file.source, EncodedRateSentence(file.guessed, file.change)});
    return entries;
}
