#pragma once

#include <QObject>

class BusyState;
class Dialogs;
class FileListModel;
class SettingsStore;

// What adding a folder tree reads and changes.
struct AddFolderContext {
    Dialogs& dialogs;
    SettingsStore& settings;
    FileListModel& list;
    BusyState& busy; // busy while the walk runs
};

// "Add All MP3 File(s) In Folder": asks for a file extension and a folder, then adds every
// matching file of the folder's whole tree to the list, breadth first, while busy.
class AddFolder : public QObject {
    Q_OBJECT
public:
    explicit AddFolder(const AddFolderContext& context, QObject* parent = nullptr);

    void addFolderTree();

private:
    AddFolderContext m_context;
};
