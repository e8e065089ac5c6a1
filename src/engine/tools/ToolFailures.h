#pragma once

#include "engine/tools/FileFailure.h"
#include "engine/tools/ToolRun.h"

#include <QString>
#include <QStringList>
#include <optional>

// What SoX and FFmpeg said, and what a source shows, read as the reason a file failed.

// The lines of SoX's diagnostic output, each naming SoX as "sox" where it named itself by sox,
// the path it was started from.
QStringList SoxDiagnosticLines(const QString& diagnostics, const QString& sox);

// Why a failed SoX run failed, in SoX's own words where it gave any: its "FAIL" lines, else its
// last line of diagnostic output. sox is the path SoX was started from. The failure's source is
// left for the caller to fill in.
FileFailure SoxFailure(const ToolResult& result, const QString& sox);

// Whether a SoX run failed: it ended badly, or said "FAIL" (it may do so and still exit with 0).
bool SoxFailed(const ToolResult& result, const QString& sox);

// Whether SoX said it could not write its output (LAME's writer, SoX's own).
bool SoxWriteFailed(const ToolResult& result, const QString& sox);

// SoxFailure for a SoX run that read source, completed by what this program can tell of a
// source SoX could not open without naming a cause.
FileFailure SoxReadFailure(const ToolResult& result, const QString& sox, const QString& source);

// Why no tool may read the source: its name does not spell it, or it is no regular file (a named
// pipe would block the tool, a device would feed it without end).
std::optional<FileFailure> SourceProblem(const QString& source);

// Why FFmpeg did not decode the whole source for SoX, in its own words where it gave any; none
// when it decoded all of it without a complaint, or was ended by the run. A complaint fails the
// file even when FFmpeg ends with 0: a source cut short (an MP4's audio data ends early) decodes
// as far as it goes, and the result would be a shortened book. source is the path FFmpeg was
// given. The failure's source is left for the caller to fill in.
std::optional<FileFailure> DecoderFailure(const ToolResult& decoder, const QString& source);

// Why a SoX run fed by FFmpeg failed for FFmpeg's sake; none when FFmpeg decoded all of the source,
// or when SoX failed first and FFmpeg only lost its reader, so that SoX's words tell why. sox is
// the path SoX was started from, source the path FFmpeg was given.
std::optional<FileFailure> FedDecodingFailure(const ToolResult& decoder, const ToolResult& soxRun,
                                              const QString& sox, const QString& source);

// Why a source FFmpeg decoded without a complaint is cut short all the same: FFmpeg decodes a
// file cut short as far as it goes, and says nothing when an Ogg stream simply ends. The source's
// own structure shows it (an Ogg page cut off), or decodedMs, what FFmpeg decoded of it, falls
// short of the length its header states by more than a quarter of a second and 0.1 % of that
// length. None when it is whole, or states no length.
std::optional<FileFailure> CutShortFailure(const QString& source, qint64 decodedMs);

// Why FFmpeg's encoder failed: not started (DecoderNotStarted, which names FFmpeg's command),
// crashed (DecoderCrashed) or ended with an error (EncoderFailed), with its last words.
FileFailure EncoderFailure(const ToolResult& encoder);
