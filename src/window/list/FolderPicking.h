#pragma once

#include <QString>

class Dialogs;

// Shows the folder picker at start and returns the chosen folder: the root with its
// separator, any other folder without a trailing one. Empty when the user cancels.
QString BrowseForFolder(Dialogs& dialogs, const QString& prompt, const QString& start);
