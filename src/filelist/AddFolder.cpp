/*
 * Carries out the "add every file of a folder" command. It asks for an extension and then a
 * folder, stopping if either comes back empty, and remembers both for next time. It then shows the
 * hourglass while FolderWalk gathers the folder's subfolders and adds the matching files to the
 * form's file list. Each action runs as a numbered step of a GuardedRoutine.
 */
#include "filelist/AddFolder.h"

#include "app/ApplicationTitle.h"
#include "app/ErrorReport.h"
#include "app/MainWindow.h"
#include "filelist/FolderWalk.h"
#include "platform/FolderListing.h"
#include "platform/Paths.h"

#include <optional>

namespace {

// The hourglass for as long as it lives, so the pointer comes back however the walk ends.
class Hourglass {
public:
    explicit Hourglass(Form1& form) : m_form(form)
    {
        m_form.setMousePointer(WindowPointer::Hourglass);
    }
    // Runs when the optional holding it is reset or goes out of scope, so any way out of
    // PushButton3_Click after the hourglass appears restores the pointer.
    ~Hourglass() { m_form.setMousePointer(WindowPointer::Default); }
    Q_DISABLE_COPY_MOVE(Hourglass)

private:
    Form1& m_form;
};

QString extensionPrompt()
{
    return QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                          "files, doc for all doc files, etc.)");
}

} // namespace

AddFolder::AddFolder(Form1& form) : QObject(&form), m_form(form) {}

void AddFolder::PushButton3_Click()
{
    GuardedRoutine routine(m_form.dialogs(), QStringLiteral("Form1"),
                           QStringLiteral("PushButton3_Click"));
    SettingsStore& settings = m_form.settings();

    QString extension;
    // The prompt is prefilled with the last saved extension, or "mp3" when none is saved.
    routine.step(100, [&] {
        extension = m_form.dialogs().inputText(
            ApplicationTitle(), extensionPrompt(),
            settings.GetSetting(SettingKey::Extension, QStringLiteral("mp3")));
    });
    // Only a non-empty answer is saved, so cancelling keeps the previous choice.
    if (!extension.isEmpty())
        routine.step(102, [&] { settings.SaveSetting(SettingKey::Extension, extension); });
    if (extension.isEmpty())
        return;

    QString lastFolder;
    routine.step(106, [&] { lastFolder = settings.GetSetting(SettingKey::LastFolder, {}); });
    QString folder;
    // Browsing starts at the folder chosen last time; an empty result means the user chose
    // nothing, and the setting is then left untouched.
    routine.step(108, [&] {
        folder =
            BrowseForFolder(m_form.dialogs(), QStringLiteral("Please select folder:"), lastFolder);
    });
    if (folder.isEmpty())
        return;
    routine.step(112, [&] { settings.SaveSetting(SettingKey::LastFolder, folder); });

    // Kept in an optional so the hourglass can be made inside a step and still outlive it until
    // the last step.
    std::optional<Hourglass> busy;
    routine.step(114, [&] { busy.emplace(m_form); });
    FolderWalk walk(m_form.dialogs(), m_form.fileList());
    // The list starts with just the chosen folder, ending in the native separator; the walk
    // gathers the subfolders from it.
    QStringList FolderList{folder + NativeSeparator()};
    routine.step(118, [&] { walk.GetSubDirectories2016(FolderList, true); });
    // "mp3" gives the pattern "*.mp3", and "*" gives "*.*".
    routine.step(120, [&] { walk.addFiles(FolderList, QStringLiteral("*.") + extension); });
    routine.step(122, [&] {
        // The hourglass is removed only after the walk has flushed its additions to the list.
        walk.flush();
        busy.reset();
    });
}
