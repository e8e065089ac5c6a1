#pragma once

#include <QObject>
#include <QStringList>

class Dialogs;
class FileListModel;
class FolderWalk;
class QAbstractItemView;

// Files and folders dropped onto the list: a file becomes one entry as it is, a folder
// contributes every file of its whole tree. Any other data is refused while it is dragged.
// A drop always reports a copy, so no source deletes what it dropped.
class FileDrop : public QObject {
    Q_OBJECT
public:
    FileDrop(QAbstractItemView* view, FileListModel& list, Dialogs& dialogs);

    // Adds the dropped paths; paths dropped while earlier ones are being added follow them.
    void ListView1_OLEDragDrop(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addDropped(FolderWalk& walk, const QString& path);

    FileListModel& m_list;
    Dialogs& m_dialogs;
    QStringList m_waiting;
    bool m_adding = false;
};
