/*
 * Reads what SoX and FFmpeg left behind, and what a source file itself shows, as a FileFailure
 * that names why a file failed. SoX's output is first rewritten by SoxDiagnosticLines so that its
 * lines begin with "sox" whatever path it was started from; its " FAIL " lines then decide both
 * whether SoX failed and what it said. For FFmpeg the decoder's complaints, its ending and its
 * exit code are weighed, and a feeding FFmpeg is blamed only when SoX's own failure does not
 * explain the run.
 */
#include "engine/tools/ToolFailures.h"

#include "engine/audio/SourceEnding.h"
#include "engine/audio/UnreadableSource.h"
#include "engine/platform/FileNames.h"
#include "engine/platform/FileTests.h"
#include "engine/tools/DecoderReport.h"

#include <QRegularExpression>

namespace {

// The same " FAIL " filter SoxFailure uses, so SoxFailed and SoxWriteFailed agree with the words
// SoxFailure reports.
QStringList soxFailLines(const QString& diagnostics, const QString& sox)
{
    return SoxDiagnosticLines(diagnostics, sox).filter(QStringLiteral(" FAIL "));
}

// SoX's words when it could not write its output (LAME's writer, SoX's own).
bool isWriteFailure(const QStringList& failLines)
{
    // Case is ignored, so "Write failed" and "Error writing" match as well; a match in any one
    // FAIL line is enough.
    static const QRegularExpression writeFailed(QStringLiteral("write failed|error writing"),
                                                QRegularExpression::CaseInsensitiveOption);
    return !failLines.filter(writeFailed).isEmpty();
}

} // namespace

std::optional<FileFailure> SourceProblem(const QString& source)
{
    // A name that does not round-trip is reported before the file is examined at all.
    if (!NameRoundTrips(source))
        return FileFailure{FileFailure::Kind::SourceNameNotValid};
    const QString kind = NonRegularKind(source);
    // An empty kind means a regular file, so nothing stops a tool from reading it; otherwise the
    // kind is passed on as the message.
    if (kind.isEmpty())
        return std::nullopt;
    FileFailure failure{FileFailure::Kind::SourceNotRegular};
    failure.toolMessage = kind;
    return failure;
}

QStringList SoxDiagnosticLines(const QString& diagnostics, const QString& sox)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines;
    // Blank lines are dropped, and "\r\n", "\r" and "\n" all end a line. With sox "/t/sox", the
    // line "/t/sox FAIL formats: x" becomes "sox FAIL formats: x". Only a prefix followed by a
    // space is rewritten.
    for (const QString& line : diagnostics.split(lineEnd, Qt::SkipEmptyParts)) {
        lines.append(!sox.isEmpty() && line.startsWith(sox + QLatin1Char(' '))
                         ? QStringLiteral("sox") + line.mid(sox.size())
                         : line);
    }
    return lines;
}

FileFailure SoxFailure(const ToolResult& result, const QString& sox)
{
    using Kind = FileFailure::Kind;
    const QStringList lines = SoxDiagnosticLines(result.diagnostics, sox);
    const QStringList failures = lines.filter(QStringLiteral(" FAIL "));
    // Every FAIL line is joined with single spaces; without one, the last line stands in; with no
    // lines at all, the message is empty.
    const QString said = (failures.isEmpty() ? (lines.isEmpty() ? QString() : lines.last())
                                             : failures.join(QLatin1Char(' ')))
                             .trimmed();
    FileFailure failure;
    failure.toolMessage = said;
    switch (result.ending) {
    case ToolResult::Ending::NotStarted:
        failure.kind = Kind::ToolMissing;
        // A launch failure has no FAIL lines, so the whole launch text replaces what was said,
        // untrimmed.
        failure.toolMessage = result.diagnostics;
        break;
    case ToolResult::Ending::Crashed:
        failure.kind = Kind::ToolCrashed;
        break;
    default:
        // Exited and Stopped both land here: a run that said nothing is ToolSilent, and only these
        // kinds carry the exit code.
        failure.kind = said.isEmpty() ? Kind::ToolSilent : Kind::ToolFailed;
        failure.exitCode = result.code;
        break;
    }
    return failure;
}

bool SoxFailed(const ToolResult& result, const QString& sox)
{
    return !result.succeeded() || !soxFailLines(result.diagnostics, sox).isEmpty();
}

bool SoxWriteFailed(const ToolResult& result, const QString& sox)
{
    return isWriteFailure(soxFailLines(result.diagnostics, sox));
}

FileFailure SoxReadFailure(const ToolResult& result, const QString& sox, const QString& source)
{
    FileFailure failure = SoxFailure(result, sox);
    failure.source = source;
    // SoX names no cause when it finds no audio it can read ("can't open input file `…':").
    if (failure.toolMessage.endsWith(QLatin1Char(':')))
        failure.sourceProblem = UnreadableSourceReason(source);
    return failure;
}

std::optional<FileFailure> DecoderFailure(const ToolResult& decoder, const QString& source)
{
    using Kind = FileFailure::Kind;
    const QStringList complaints = ReadDecoderReport(decoder.diagnostics, source).complaints;
    FileFailure failure;
    // The exit code is recorded for every kind, but only the last complaint is kept as the
    // message.
    failure.toolMessage = complaints.isEmpty() ? QString() : complaints.last();
    failure.exitCode = decoder.code;
    switch (decoder.ending) {
    case ToolResult::Ending::NotStarted:
        failure.kind = Kind::DecoderNotStarted;
        failure.toolMessage = decoder.diagnostics;
        return failure;
    case ToolResult::Ending::Stopped:
        // A stopped decoder was ended by the run itself, so it yields no failure of its own.
        return std::nullopt;
    case ToolResult::Ending::Crashed:
        failure.kind = Kind::DecoderCrashed;
        return failure;
    case ToolResult::Ending::Exited:
        break;
    }
    if (decoder.code != 0) {
        failure.kind = Kind::DecoderFailed;
        return failure;
    }
    // Exit 0 with no complaint means the whole source was decoded; exit 0 with one is still a
    // failure, as a shortened source.
    if (failure.toolMessage.isEmpty())
        return std::nullopt;
    failure.kind = Kind::SourceCutShort;
    return failure;
}

std::optional<FileFailure> CutShortFailure(const QString& source, qint64 decodedMs)
{
    const SourceEnding ending = ReadSourceEnding(source);
    FileFailure failure{FileFailure::Kind::SourceCutShort};
    if (!ending.cutShort.isEmpty()) {
        failure.sourceProblem = ending.cutShort;
        return failure;
    }
    if (!ending.statedMs)
        return std::nullopt;
    // A codec's delay and padding and a header's rounding come to less than this.
    const qint64 allowedMs = 250 + *ending.statedMs / 1000;
    if (decodedMs + allowedMs >= *ending.statedMs)
        return std::nullopt;
    failure.resultMs = double(decodedMs);
    failure.expectedMs = double(*ending.statedMs);
    return failure;
}

std::optional<FileFailure> FedDecodingFailure(const ToolResult& decoder, const ToolResult& soxRun,
                                              const QString& sox, const QString& source)
{
    // Both conditions are needed: when SoX failed and FFmpeg merely lost its reader, SoX's words
    // explain the run and FFmpeg's would mislead.
    if (SoxFailed(soxRun, sox) && DecoderLostItsReader(decoder))
        return std::nullopt;
    return DecoderFailure(decoder, source);
}

FileFailure EncoderFailure(const ToolResult& encoder)
{
    using Kind = FileFailure::Kind;
    FileFailure failure{Kind::EncoderFailed};
    failure.exitCode = encoder.code;
    // Keeps only the last line of the trimmed output: "a\nb\n" gives "b". A crash keeps it too,
    // while a launch failure replaces it with the whole launch text.
    failure.toolMessage = encoder.diagnostics.trimmed().section(QLatin1Char('\n'), -1);
    if (encoder.ending == ToolResult::Ending::NotStarted) {
        failure.kind = Kind::DecoderNotStarted;
        failure.toolMessage = encoder.diagnostics;
    } else if (encoder.ending == ToolResult::Ending::Crashed) {
        failure.kind = Kind::DecoderCrashed;
    }
    return failure;
}
