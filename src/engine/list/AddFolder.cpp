/*
 * Adds a chosen folder's files of one extension to the list. The user is first asked for an
 * extension, then for a folder, and both answers are stored as settings so the next run suggests
 * them. Cancelling either prompt ends the routine before anything is added. Every step runs
 * through GuardedRoutine under one routine name. Busy keeps the busy pointer shown from just
 * before the walk until it is flushed, and also if the function is left early.
 */
#include "engine/list/AddFolder.h"

#include "engine/list/FolderWalk.h"
#include "engine/platform/ApplicationTitle.h"
#include "engine/platform/ErrorReport.h"
#include "engine/platform/FolderListing.h"
#include "engine/platform/Paths.h"
#include "engine/choices/SettingsStore.h"

#include <optional>

namespace {

// Busy for as long as it lives, so the pointer comes back however the walk ends.
class Busy {
public:
    // setBusy(true) is called on construction and setBusy(false) on destruction, so resetting the
    // optional or leaving the function clears the pointer.
    explicit Busy(const std::function<void(bool)>& setBusy) : m_setBusy(setBusy)
    {
        m_setBusy(true);
    }
    ~Busy() { m_setBusy(false); }
    Q_DISABLE_COPY_MOVE(Busy)

private:
    std::function<void(bool)> m_setBusy;
};

QString extensionPrompt()
{
    return QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                          "files, doc for all doc files, etc.)");
}

} // namespace

AddFolder::AddFolder(const AddFolderContext& context, QObject* parent)
    : QObject(parent), m_context(context)
{}

void AddFolder::PushButton3_Click()
{
    Dialogs& dialogs = m_context.dialogs;
    GuardedRoutine routine(dialogs, QStringLiteral("Form1"), QStringLiteral("PushButton3_Click"));
    SettingsStore& settings = m_context.settings;

    QString extension;
    routine.step(100, [&] {
        extension =
            dialogs.inputText(ApplicationTitle(), extensionPrompt(),
                              settings.GetSetting(SettingKey::Extension, QStringLiteral("mp3")));
    });
    // Only a non-empty answer is saved, so a cancelled or blank prompt keeps the previous
    // extension for next time.
    if (!extension.isEmpty())
        routine.step(102, [&] { settings.SaveSetting(SettingKey::Extension, extension); });
    if (extension.isEmpty())
        return;

    QString lastFolder;
    routine.step(106, [&] { lastFolder = settings.GetSetting(SettingKey::LastFolder, {}); });
    QString folder;
    routine.step(108, [&] {
        folder = BrowseForFolder(dialogs, QStringLiteral("Please select folder:"), lastFolder);
    });
    if (folder.isEmpty())
        return;
    routine.step(112, [&] { settings.SaveSetting(SettingKey::LastFolder, folder); });

    // An optional lets the Busy be created inside a step's lambda yet outlive it. It is cleared at
    // step 122 or, at the latest, when the function returns.
    std::optional<Busy> busy;
    routine.step(114, [&] { busy.emplace(m_context.setBusy); });
    FolderWalk walk(dialogs, m_context.list);
    // A separator is appended to the chosen folder. This one list is grown by
    // GetSubDirectories2016 and then handed whole to addFiles.
    QStringList FolderList{folder + NativeSeparator()};
    routine.step(118, [&] { walk.GetSubDirectories2016(FolderList, true); });
    // The pattern is "*." plus the answer: "mp3" gives "*.mp3", and "*" gives "*.*", which matches
    // every file.
    routine.step(120, [&] { walk.addFiles(FolderList, QStringLiteral("*.") + extension); });
    routine.step(122, [&] {
        // The flush comes before the pointer is cleared, so the busy pointer stays up until the
        // list holds the files.
        walk.flush();
        busy.reset();
    });
}
