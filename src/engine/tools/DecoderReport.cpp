#include "engine/tools/DecoderReport.h"

#include <QRegularExpression>

DecoderReport ReadDecoderReport(const QString& diagnostics)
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
            report.decodedMs = read && us >= 0 ? std::optional((us + 500) / 1000) : std::nullopt;
        } else if (!reportLine.match(line).hasMatch() && !line.trimmed().isEmpty() &&
                   !line.startsWith(QLatin1String("To ignore this"))) {
            report.complaints.append(QString(line).remove(part).trimmed());
        }
    }
    return report;
}

bool DecoderLostItsReader(const ToolResult& result)
{
    return result.ending == ToolResult::Ending::Stopped ||
           result.diagnostics.contains(QLatin1String("Broken pipe"));
}

QString DecoderFailureReason(const ToolResult& result, const QString& source)
{
    const QStringList complaints = ReadDecoderReport(result.diagnostics).complaints;
    QString said = complaints.isEmpty() ? QString() : complaints.last();
    if (said.startsWith(source + QStringLiteral(": ")))
        said.remove(0, source.size() + 2);
    switch (result.ending) {
    case ToolResult::Ending::NotStarted:
        return result.diagnostics;
    case ToolResult::Ending::Stopped:
        return {};
    case ToolResult::Ending::Crashed:
        return said.isEmpty() ? QStringLiteral("FFmpeg stopped unexpectedly.")
                              : QStringLiteral("FFmpeg stopped unexpectedly: ") + said;
    case ToolResult::Ending::Exited:
        break;
    }
    if (result.code != 0)
        return said.isEmpty() ? QStringLiteral("FFmpeg ended with exit code %1.").arg(result.code)
                              : QStringLiteral("ffmpeg: ") + said;
    return said.isEmpty() ? QString()
                          : QStringLiteral("FFmpeg could not decode all of the source: ") + said;
}
