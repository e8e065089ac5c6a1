#pragma once

#include "window/list/ListEditing.h"

#include <QTreeView>
#include <memory>

class FileListModel;

// The report list of files, each with its playing time beside it: no sorting, one selected entry
// at a time, and a path column the user can widen past the view so that long paths scroll
// sideways. During and after a run each entry shows the picture of its state beside its text
// (EntryStateDelegate).
class FileListView : public QTreeView {
    Q_OBJECT
public:
    explicit FileListView(FileListModel* model, QWidget* parent = nullptr);
    ~FileListView() override;

    // Gives the path and length columns together the width given: the lengths as much as a
    // ten-hour length needs, the paths the rest. The paths' divider still widens them past the
    // view, and the lengths move along to the right.
    void shareColumnWidth(int width);

    // The selected entry's row, or -1 when none is selected.
    int selectedRow() const;

    // Turns the editing gestures on; dragPointerFile is the pointer shown while an entry is
    // dragged.
    void enableEditing(ListEditing::Window window, const QString& dragPointerFile);
    ListEditing& editing() { return *m_editing; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    void endDrag();

    FileListModel* m_model = nullptr;
    std::unique_ptr<ListEditing> m_editing;
    QString m_dragPointerFile;
};
