#pragma once

#include "engine/platform/Paths.h"

#include <QString>
#include <QStringList>

class Dialogs;
class FileListModel;

namespace OpenFileDialog {
inline constexpr auto Title = "Add File(s) - Hold Ctrl to select multiple files";
// Upper-case names are offered too, where the dialog matches patterns case-sensitively.
inline constexpr auto Filter = "MP3 File (*.mp3 *.MP3)";
// The filters the dialog offers: the MP3 filter first, then every kind of audio file
// (AudioFilesFilter), in the dialog's ";;"-separated form.
QString Filters();
// The most the dialog's answer may hold, in the form OpenDialogResult builds.
inline constexpr int ResultCapacity = 30000;
} // namespace OpenFileDialog

// The dialog's answer as one text: empty for none, the path itself for one file, otherwise the
// folder (no closing separator unless it is the root) followed by NUL + name for each file.
// Files from different folders take the folder they share and keep the rest of their path.
QString OpenDialogResult(const QStringList& chosen, QChar separator = NativeSeparator());

// The list entries an answer of that form stands for, in its order.
QStringList EntriesFromDialogResult(const QString& result, QChar separator = NativeSeparator());

// "Add MP3 File(s)": asks for files and appends them to the list, nothing on cancel or when
// more names were chosen than the answer can hold.
void AddFilesThroughOpenDialog(Dialogs& dialogs, FileListModel& list);
