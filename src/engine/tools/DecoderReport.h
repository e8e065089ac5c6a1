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

// The report of FFmpeg's diagnostics; FFmpeg's "source: " before a complaint is left out, as the
// complaint is shown below the source's name. source is the path FFmpeg was given.
DecoderReport ReadDecoderReport(const QString& diagnostics, const QString& source = {});

// FFmpeg stopped writing because its reader had ended: the reader's failure is the cause.
bool DecoderLostItsReader(const ToolResult& result);
