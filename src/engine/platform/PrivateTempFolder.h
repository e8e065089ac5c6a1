#pragma once

#include <QString>

// The program's own folder for the tools and the probe's capture file. The system's temporary
// folder is shared by every user, so the program works in a folder of its own inside it that
// nobody else can write to or plant names in.

// $TEMP when set and not empty, else the system's temporary folder.
QString TemporaryFolder();

// What is wrong with an existing entry meant to be the private folder of the user owner; empty
// when nothing is. A link, a file or a folder of someone else's is refused.
QString PrivateFolderProblem(const QString& path, unsigned owner);

// TemporaryFolder()/brindlewave-<uid>, created with mode 0700 when missing. Throws RunTimeError
// when it cannot be created or is refused.
QString PrivateTempFolder();

// Throws RunTimeError when programs in the folder may not run (a file system mounted noexec).
void RequireProgramsCanRun(const QString& folder);
