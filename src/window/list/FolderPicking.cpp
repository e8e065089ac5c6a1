/*
 * Trims every trailing separator from the picked folder but never below one character, so a root
 * such as "/" keeps its separator.
 */
#include "window/list/FolderPicking.h"

#include "dialogs/Dialogs.h"
#include "engine/platform/Paths.h"

QString BrowseForFolder(Dialogs& dialogs, const QString& prompt, const QString& start)
{
    QString folder = dialogs.pickFolder(prompt, start);
    const QChar separator = NativeSeparator();
    while (folder.size() > 1 && folder.endsWith(separator))
        folder.chop(1);
    return folder;
}
