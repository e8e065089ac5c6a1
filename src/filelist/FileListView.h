#pragma once

#include <QTreeView>

class FileListModel;

// The one-column report list of files: no sorting, one selected entry at a time, and a column
// the user can widen past the view so that long paths scroll sideways.
class FileListView : public QTreeView {
    Q_OBJECT
public:
    explicit FileListView(FileListModel* model, QWidget* parent = nullptr);

    FileListModel* fileModel() const { return m_model; }

    // The selected entry's row, or -1 when none is selected.
    int selectedRow() const;

private:
    FileListModel* m_model = nullptr;
};
