#pragma once

#include <QStringList>

class Dialogs;

// Tells in one message box why names handed to the list were not added (DropAdding's answer);
// nothing when none was skipped. Shown once the adding is done, so that names handed in while
// the box is open are added.
void TellSkippedNames(Dialogs& dialogs, const QStringList& reasons);
