#pragma once

#include "engine/tools/ToolRun.h"

#include <QString>
#include <QStringList>
#include <optional>

// What FFmpeg said while it decoded a source for SoX: with -v error it prints only what went
// wrong, and its progress report (key=value lines) closes with how much audio it decoded.
struct DecoderReport {
    std::optional<qint64> decodedMs; // the last report's out_time_us, in milliseconds
    // Every line that is not part of a progress report, without the "[mov,mp4 @ 0x...] " that
    // names FFmpeg's part; advice on FFmpeg's own command line ("To ignore this, add ...") is
    // left out, as no user types it.
    QStringList complaints;
};

DecoderReport ReadDecoderReport(const QString& diagnostics);

// FFmpeg stopped writing because its reader had ended: the reader's failure is the cause.
bool DecoderLostItsReader(const ToolResult& result);

// Why FFmpeg did not decode the whole source, in its own words where it gave any; empty when it
// decoded it all without a complaint. A complaint fails the file even when FFmpeg ends with 0:
// a source cut short (an MP4's audio data ends early) decodes as far as it goes, and the result
// would be a shortened book. FFmpeg's "source: " before a complaint is left out, as the reason is
// shown below the source's name.
QString DecoderFailureReason(const ToolResult& result, const QString& source);
