#include "window/FileListView.h"

#include "engine/list/FileListModel.h"
#include "window/CursorFile.h"
#include "window/EntryStateDelegate.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <algorithm>

FileListView::FileListView(FileListModel* model, QWidget* parent)
    : QTreeView(parent), m_model(model)
{
    setModel(model);
    setItemDelegate(new EntryStateDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSortingEnabled(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
}

FileListView::~FileListView() = default;

void FileListView::shareColumnWidth(int width)
{
    const QString title =
        m_model->headerData(FileListModel::LengthColumn, Qt::Horizontal, Qt::DisplayRole)
            .toString();
    const int padding = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 8;
    const int lengthWidth = std::max(fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")),
                                     header()->fontMetrics().horizontalAdvance(title)) +
                            padding;
    header()->resizeSection(FileListModel::LengthColumn, lengthWidth);
    header()->resizeSection(FileListModel::PathColumn, width - lengthWidth);
}

int FileListView::selectedRow() const
{
    return SelectedRow(*selectionModel());
}

void FileListView::enableEditing(ListEditing::Window window, const QString& dragPointerFile)
{
    m_editing = std::make_unique<ListEditing>(*m_model, *selectionModel(), std::move(window));
    m_dragPointerFile = dragPointerFile;
    // Dragging an entry only reorders the list; it never starts a drag-and-drop of its own.
    setDragEnabled(false);
    // Every move over the list counts, not only those with a button held.
    viewport()->setMouseTracking(true);
}

void FileListView::keyPressEvent(QKeyEvent* event)
{
    if (m_editing)
        m_editing->keyPressed(event->key());
    QTreeView::keyPressEvent(event);
}

// The press selects the entry under the pointer, which then becomes the dragged one.
void FileListView::mousePressEvent(QMouseEvent* event)
{
    QTreeView::mousePressEvent(event);
    if (!m_editing)
        return;
    m_editing->buttonPressed();
    if (!indexAt(event->position().toPoint()).isValid())
        return;
    viewport()->setCursor(LoadCursorFile(m_dragPointerFile).value_or(QCursor(Qt::ArrowCursor)));
    m_editing->entryPressed();
}

void FileListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_editing) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    // A release that went elsewhere (a dialog took the mouse) still ends the drag, so that
    // plain moves never reorder the list.
    if (m_editing->buttonDown() && event->buttons() == Qt::NoButton)
        endDrag();
    // While the button is held the move below replaces the view's own drag selection and
    // automatic scrolling.
    if (!m_editing->buttonDown())
        QTreeView::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    const int showRow =
        m_editing->pointerMoved(indexAt(at), ScrollZoneAt(at.y(), viewport()->height()));
    if (showRow >= 0)
        scrollTo(m_model->index(showRow));
}

void FileListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    if (m_editing)
        endDrag();
}

void FileListView::endDrag()
{
    m_editing->buttonReleased();
    viewport()->setCursor(Qt::ArrowCursor);
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (m_editing)
        m_editing->doubleClicked();
}

// A click on empty space keeps the selected entry (the view would clear it at the release), so
// that a double-click below the entries removes it as one on the entry does.
QItemSelectionModel::SelectionFlags FileListView::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const
{
    if (!index.isValid() && event && event->type() == QEvent::MouseButtonRelease)
        return QItemSelectionModel::NoUpdate;
    return QTreeView::selectionCommand(index, event);
}
