#include "engine/list/DropAdding.h"

#include "engine/list/FolderWalk.h"
#include "engine/platform/FileTests.h"
#include "engine/platform/Paths.h"

#include <QScopedValueRollback>

namespace {

// A folder whose files cannot be listed contributes none; the other paths still follow.
void AddDropped(FolderWalk& walk, const QString& path)
{
    if (FolderExists(path) == true) {
        QStringList folders{path + NativeSeparator()};
        walk.walkSubfolders(folders, true);
        walk.addFiles(folders, QStringLiteral("*.*"));
    } else if (FileExists(path)) {
        walk.addPath(path);
    }
}

} // namespace

DropAdding::DropAdding(FileListModel& list, Dialogs& dialogs) : m_list(list), m_dialogs(dialogs) {}

void DropAdding::add(const QStringList& paths)
{
    m_waiting.append(paths);
    if (m_adding)
        return;
    const QScopedValueRollback adding(m_adding, true);
    FolderWalk walk(m_dialogs, m_list);
    while (!m_waiting.isEmpty() && !walk.stopped())
        AddDropped(walk, m_waiting.takeFirst());
    walk.flush();
}
