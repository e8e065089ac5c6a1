/*
 * Splits FFmpeg's diagnostics into lines and sorts each one. An out_time_us line sets the decoded
 * length, and any other key=value line of the progress report is skipped. Every other non-blank
 * line becomes a complaint, with FFmpeg's bracketed part prefix and the source's "name: " taken
 * off. DecoderLostItsReader judges a decoder by how it ended and by its words.
 */
#include "engine/tools/DecoderReport.h"

#include <QRegularExpression>

DecoderReport ReadDecoderReport(const QString& diagnostics, const QString& source)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    static const QRegularExpression reportLine(QStringLiteral("^[a-z0-9_]+="));
    static const QRegularExpression part(QStringLiteral("^\\[[^\\]]* @ 0x[0-9a-f]+\\] "));
    static const QString decodedKey = QStringLiteral("out_time_us=");
    DecoderReport report;
    for (const QString& line : diagnostics.split(lineEnd, Qt::SkipEmptyParts)) {
        if (line.startsWith(decodedKey)) {
            bool read = false;
            const qint64 us = line.mid(decodedKey.size()).toLongLong(&read);
            // A later out_time_us line replaces an earlier one, and an unreadable or negative
            // value clears it. The value is rounded to the nearest millisecond: 1499 µs gives
            // (1499+500)/1000 = 1, and 1500 gives 2.
            report.decodedMs = read && us >= 0 ? std::optional((us + 500) / 1000) : std::nullopt;
        } else if (!reportLine.match(line).hasMatch() && !line.trimmed().isEmpty() &&
                   !line.startsWith(QLatin1String("To ignore this"))) {
            QString complaint = QString(line).remove(part).trimmed();
            if (!source.isEmpty() && complaint.startsWith(source + QStringLiteral(": ")))
                complaint.remove(0, source.size() + 2);
            report.complaints.append(complaint);
        }
    }
    return report;
}

bool DecoderLostItsReader(const ToolResult& result)
{
    return result.ending == ToolResult::Ending::Stopped ||
           result.diagnostics.contains(QLatin1String("Broken pipe"));
}
