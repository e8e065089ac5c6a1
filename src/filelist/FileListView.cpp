/*
 * Sets up a tree view as a flat, single-selection list of whole rows showing the file model, and
 * reports which row is selected.
 */
#include "filelist/FileListView.h"

#include "filelist/FileListModel.h"

#include <QHeaderView>

FileListView::FileListView(FileListModel* model, QWidget* parent)
    : QTreeView(parent), m_model(model)
{
    setModel(model);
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

int FileListView::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    // selectedRows() lists only rows whose every column is selected; with row selection and single
    // selection there is at most one, so its row is the answer.
    return rows.isEmpty() ? -1 : rows.first().row();
}
