#pragma once

#include <QPersistentModelIndex>
#include <functional>

class FileListModel;
class QItemSelectionModel;

// Where the pointer stands in the list's visible part while an entry is dragged: the upper
// third scrolls up, the lower third down, the middle third not at all.
enum class ScrollZone { Up, None, Down };
ScrollZone ScrollZoneAt(int y, int visibleHeight);

// The row of the one selected entry, or -1 when none is selected.
int SelectedRow(const QItemSelectionModel& selection);

// The editing gestures of the file list: removing the selected entry (Delete key, double-click),
// clearing the list, and moving an entry by dragging it over others, which exchanges texts.
// Removing gestures do nothing while the window is busy; the drag works all the same.
class ListEditing {
public:
    struct Window {
        std::function<bool()> isBusy;
        std::function<void()> showDefaultPointer;
    };

    ListEditing(FileListModel& model, QItemSelectionModel& selection, Window window);

    // keyCode is a Qt::Key; only Delete does anything.
    void keyPressed(int keyCode);
    void doubleClicked();
    void buttonPressed();
    // Call after the press has selected the clicked entry.
    void entryPressed();
    // One step of the drag over target (invalid over empty space). Answers the row to scroll
    // into view, or -1.
    int pointerMoved(const QModelIndex& target, ScrollZone zone);
    void buttonReleased();
    // "Clear List".
    void clear();

    bool buttonDown() const { return m_listButtonDown; }
    // Invalid once its entry has been removed.
    QPersistentModelIndex dragItem() const { return m_dragItem; }
    QPersistentModelIndex dropTargetItem() const { return m_dropTargetItem; }

private:
    void removeSelected();
    int exchangeWithTarget(ScrollZone zone);

    FileListModel& m_model;
    QItemSelectionModel& m_selection;
    Window m_window;
    bool m_listButtonDown = false;
    QPersistentModelIndex m_dragItem;
    QPersistentModelIndex m_dropTargetItem;
};
