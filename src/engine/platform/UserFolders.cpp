/*
 * Gives the user's desktop folder, as Qt's standard locations report it, ending with the native
 * separator.
 */
#include "engine/platform/UserFolders.h"

#include "engine/platform/Paths.h"
#include "engine/platform/RunTimeError.h"

#include <QStandardPaths>

QString DesktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        throw RunTimeError(
            QStringLiteral("Invalid procedure call or argument: the desktop folder is unknown"));
    // The separator is added only when it is missing, so a path that already ends in one keeps
    // just that one.
    return desktop.endsWith(NativeSeparator()) ? desktop : desktop + NativeSeparator();
}
