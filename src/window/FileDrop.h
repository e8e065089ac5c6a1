#pragma once

#include "engine/list/DropAdding.h"

#include <QObject>
#include <QStringList>

class Dialogs;
class FileListModel;
class QAbstractItemView;

// Files and folders dropped onto the list, added as DropAdding adds them. Any other data is
// refused while it is dragged. A drop always reports a copy, so no source deletes what it dropped.
class FileDrop : public QObject {
    Q_OBJECT
public:
    FileDrop(QAbstractItemView* view, FileListModel& list, Dialogs& dialogs);

    // Adds the dropped paths; paths dropped while earlier ones are being added follow them.
    void dropFiles(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Dialogs& m_dialogs;
    DropAdding m_adding;
};
