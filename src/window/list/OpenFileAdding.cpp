/*
 * Converts between a list of chosen paths and the open dialog's single NUL-separated answer text,
 * and uses that text to add the chosen files to the list. OpenDialogResult builds the text from
 * the folder all the paths share plus each path's remainder. EntriesFromDialogResult joins each
 * remainder back onto that folder. The adding routine refuses an answer longer than ResultCapacity
 * and otherwise appends each entry in its own guarded step.
 */
#include "window/list/OpenFileAdding.h"

#include "dialogs/Dialogs.h"
#include "dialogs/ErrorBox.h"
#include "engine/list/FileListModel.h"
#include "engine/platform/ApplicationTitle.h"
#include "engine/platform/AudioFileNames.h"

namespace {

constexpr QChar Nul(u'\0');

// The folder part (with its closing separator) that every chosen path begins with.
QString sharedFolder(const QStringList& paths, QChar separator)
{
    // Starting from the first path's folder, each path cuts the shared text to their common prefix
    // and back to a folder boundary; for /a/b/x.mp3 and /a/c/y.mp3 this gives /a/.
    QString shared = GetFolderPart(paths.first(), separator);
    for (const QString& path : paths) {
        qsizetype same = 0;
        while (same < shared.size() && same < path.size() && shared[same] == path[same])
            ++same;
        shared = GetFolderPart(shared.left(same), separator);
    }
    return shared;
}

// A folder as the dialog names it: without its closing separator, except for a root.
QString folderAsNamed(const QString& folder, QChar separator)
{
    if (!folder.endsWith(separator))
        return folder;
    const QString bare = folder.chopped(1);
    // A root, or a name ending in ':', keeps its separator.
    return bare.isEmpty() || bare.endsWith(QLatin1Char(':')) ? folder : bare;
}

} // namespace

QString OpenFileDialog::Filters()
{
    return QLatin1String(Filter) + QStringLiteral(";;") + AudioFilesFilter();
}

QString OpenDialogResult(const QStringList& chosen, QChar separator)
{
    if (chosen.size() <= 1)
        return chosen.value(0);
    const QString folder = sharedFolder(chosen, separator);
    QString result = folderAsNamed(folder, separator);
    for (const QString& path : chosen)
        result += Nul + path.mid(folder.size());
    return result;
}

QStringList EntriesFromDialogResult(const QString& result, QChar separator)
{
    const QStringList parts = result.split(Nul);
    // A single part is one whole path; otherwise part 0 is the folder and each later part is a
    // name within it.
    if (parts.size() == 1)
        return parts;
    QStringList entries;
    entries.reserve(parts.size() - 1);
    for (qsizetype k = 1; k < parts.size(); ++k)
        entries.append(JoinPath(parts.first(), parts[k], separator));
    return entries;
}

void AddFilesThroughOpenDialog(Dialogs& dialogs, FileListModel& list)
{
    GuardedRoutine routine(dialogs, ReportingPlace::AddFiles);
    QString result;
    routine.step(108, [&] {
        result = OpenDialogResult(
            dialogs.openFiles(QLatin1String(OpenFileDialog::Title), OpenFileDialog::Filters()));
    });
    if (result.isEmpty())
        return;
    if (result.size() > OpenFileDialog::ResultCapacity) {
        dialogs.message(ApplicationTitle(),
                        QStringLiteral("You've selected too many files to add.\r\rPlease try "
                                       "adding via the \"Add All\" button."));
        return;
    }
    const QStringList entries = EntriesFromDialogResult(result);
    const int line = entries.size() == 1 ? 114 : 122;
    for (const QString& entry : entries)
        routine.step(line, [&] { list.append(entry); });
}
