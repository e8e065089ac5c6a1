/*
 * Carries out the file list's gestures against the model and its selection, asking the window's
 * callbacks whether it is busy and to reset the pointer. A drag depends on the calls arriving in
 * order: buttonPressed sets the button-down flag, and entryPressed remembers the selected row as a
 * persistent index. Each pointerMoved then exchanges the dragged entry with a target whose text
 * differs and makes the target the dragged entry, and buttonReleased ends the drag.
 */
#include "window/list/ListEditing.h"

#include "engine/list/FileListModel.h"

#include <QItemSelectionModel>

ScrollZone ScrollZoneAt(int y, int visibleHeight)
{
    // Integer thirds without division: for a height of 300, y from 0 to 99 is Up, 100 to 199 is
    // None, and 200 or more is Down.
    if (3 * y < visibleHeight)
        return ScrollZone::Up;
    if (3 * y >= 2 * visibleHeight)
        return ScrollZone::Down;
    return ScrollZone::None;
}

int SelectedRow(const QItemSelectionModel& selection)
{
    const QModelIndexList rows = selection.selectedRows();
    // With several rows selected, the first row the selection model lists is taken.
    return rows.isEmpty() ? -1 : rows.first().row();
}

ListEditing::ListEditing(FileListModel& model, QItemSelectionModel& selection, Window window)
    : m_model(model), m_selection(selection), m_window(std::move(window))
{}

void ListEditing::keyPressed(int keyCode)
{
    if (keyCode == Qt::Key_Delete)
        removeSelected();
}

void ListEditing::doubleClicked()
{
    removeSelected();
}

void ListEditing::buttonPressed()
{
    m_listButtonDown = true;
}

void ListEditing::entryPressed()
{
    const int row = SelectedRow(m_selection);
    m_dragItem = row < 0 ? QPersistentModelIndex() : QPersistentModelIndex(m_model.index(row));
}

int ListEditing::pointerMoved(const QModelIndex& target, ScrollZone zone)
{
    if (!m_window.isBusy())
        m_window.showDefaultPointer();
    if (!m_listButtonDown)
        return -1;
    m_dropTargetItem = target;
    int scrollRow = -1;
    // Entries with equal text are not exchanged, which also covers the pointer standing over the
    // dragged entry itself.
    if (m_dragItem.isValid() && m_dropTargetItem.isValid() &&
        m_model.text(m_dragItem.row()) != m_model.text(m_dropTargetItem.row()))
        scrollRow = exchangeWithTarget(zone);
    m_dropTargetItem = QPersistentModelIndex();
    return scrollRow;
}

void ListEditing::buttonReleased()
{
    m_listButtonDown = false;
}

void ListEditing::clear()
{
    if (!m_window.isBusy())
        m_model.clear();
}

void ListEditing::removeSelected()
{
    if (m_window.isBusy() || m_model.count() == 0)
        return;
    const int row = SelectedRow(m_selection);
    if (row >= 0)
        m_model.removeAt(row);
}

// The dragged entry and the target swap texts, each taking its length along; the target becomes
// the selected, dragged entry.
int ListEditing::exchangeWithTarget(ScrollZone zone)
{
    const int from = m_dragItem.row();
    const int to = m_dropTargetItem.row();
    m_model.exchange(from, to);
    m_selection.setCurrentIndex(m_dropTargetItem,
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_dragItem = m_dropTargetItem;

    if (zone == ScrollZone::Up && to - 1 >= 0)
        return to - 1;
    if (zone == ScrollZone::Down && to + 1 < m_model.count())
        return to + 1;
    return -1;
}
