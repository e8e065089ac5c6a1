/*
 * Runs the folder-tree gesture as a chain of guarded steps. It asks for an extension and stores
 * it, then asks for a folder starting at the last one chosen and stores that, then walks the
 * folder's subfolders and adds every file matching "*." plus the extension to the list. An empty
 * answer to either question ends it without touching the list. The Busy guard marks the window
 * busy from before the walk until after the flush, and its destructor clears the mark however the
 * function is left.
 */
#include "window/list/AddFolder.h"

#include "dialogs/ErrorBox.h"
#include "engine/choices/SettingsStore.h"
#include "engine/list/FolderWalk.h"
#include "engine/platform/ApplicationTitle.h"
#include "engine/platform/Paths.h"
#include "window/list/BusyState.h"
#include "window/list/FolderPicking.h"

#include <optional>

namespace {

// Busy for as long as it lives, so the window stops being busy however the walk ends.
class Busy {
public:
    explicit Busy(BusyState& state) : m_state(state) { m_state.setWalking(true); }
    ~Busy() { m_state.setWalking(false); }
    Q_DISABLE_COPY_MOVE(Busy)

private:
    BusyState& m_state;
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

void AddFolder::addFolderTree()
{
    Dialogs& dialogs = m_context.dialogs;
    GuardedRoutine routine(dialogs, ReportingPlace::AddFolderTree);
    SettingsStore& settings = m_context.settings;

    QString extension;
    routine.step(100, [&] {
        extension =
            dialogs.inputText(ApplicationTitle(), extensionPrompt(),
                              settings.GetSetting(SettingKey::Extension, QStringLiteral("mp3")));
    });
    // An empty answer leaves the stored extension as it was.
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

    // Held in an optional so that the mark starts inside its own step and ends right after the
    // flush, not only at the end of the scope.
    std::optional<Busy> busy;
    routine.step(114, [&] { busy.emplace(m_context.busy); });
    FolderWalk walk(m_context.list, ErrorBoxSink(dialogs));
    QStringList folders{folder + NativeSeparator()};
    routine.step(118, [&] { walk.walkSubfolders(folders, true); });
    routine.step(120, [&] { walk.addFiles(folders, QStringLiteral("*.") + extension); });
    routine.step(122, [&] {
        walk.flush();
        busy.reset();
    });
}
