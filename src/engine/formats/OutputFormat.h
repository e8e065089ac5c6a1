#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The kind of file results are written as: MP3 (by SoX itself), M4B (AAC-LC in an MP4 container)
// or Ogg Opus (both by FFmpeg, fed by SoX).
enum class OutputFormat { Mp3, M4b, Opus };

// The format entries to choose from, in the list's order: "MP3", "M4B (AAC)", "Opus".
const QStringList& FormatEntries();
QString FormatEntry(OutputFormat format);
// The format an entry names; nothing for a text that is none of the entries.
std::optional<OutputFormat> FormatOfEntry(const QString& entry);
// A result's file name ending: ".mp3", ".m4b" or ".opus".
QString ResultExtension(OutputFormat format);
