/*
 * Joins the reasons names were skipped into one message box headed with the application's title,
 * and shows it only when there is at least one reason.
 */
#include "dialogs/SkippedNames.h"

#include "dialogs/Dialogs.h"
#include "engine/platform/ApplicationTitle.h"

void TellSkippedNames(Dialogs& dialogs, const QStringList& reasons)
{
    if (!reasons.isEmpty())
        dialogs.message(
            ApplicationTitle(),
            QStringLiteral("Not added to the list: %1.").arg(reasons.join(QStringLiteral("; "))));
}
