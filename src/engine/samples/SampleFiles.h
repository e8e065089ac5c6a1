#pragma once

#include <QByteArray>
#include <QString>

class FileListModel;
class SettingsStore;

// The example MP3 files in the "Samples" folder beside the program. Their full paths are
// recorded once, scrambled, in the Snapshot setting; "Load Sample/Example Files" adds the
// recorded files that still exist.
namespace SampleFiles {
inline constexpr auto Key = "pinecone";
inline constexpr QChar Separator = QLatin1Char('|');

// The sample folder of a program folder, with a trailing separator.
QString Folder(const QString& programFolder);
} // namespace SampleFiles

// Adds each key byte in turn (the key reused from its start) modulo 255, so every result byte
// lies in 1..255 and the result is as long as the text.
QByteArray ScrambleText(const QByteArray& text, const QByteArray& key);
QByteArray UnscrambleText(const QByteArray& text, const QByteArray& key);

// Stores the paths of the files now in the sample folder in the Snapshot setting; an empty
// or missing folder stores the empty text. Throws RunTimeError when the store cannot be written
// or the folder cannot be read.
void RecordSampleFiles(SettingsStore& settings, const QString& programFolder);

// Appends every recorded sample file that still exists and is not listed yet.
void LoadSampleFiles(FileListModel& list, SettingsStore& settings);
