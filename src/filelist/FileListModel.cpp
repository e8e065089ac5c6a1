/*
 * Holds the list of paths to convert as a flat, single-column Qt list model. Each change goes
 * through the matching begin/end notification, so attached views stay in step with the path list.
 */
#include "filelist/FileListModel.h"

void FileListModel::addColumn(const QString& header)
{
    // Calling it again does nothing, and the first header is kept.
    if (m_hasColumn)
        return;
    beginInsertColumns({}, 0, 0);
    m_header = header;
    m_hasColumn = true;
    endInsertColumns();
}

void FileListModel::append(const QString& path)
{
    // The new row's index is the current count, so the path becomes the last entry.
    beginInsertRows({}, count(), count());
    m_paths.append(path);
    endInsertRows();
}

void FileListModel::append(const QStringList& paths)
{
    // An empty list would ask for the invalid row range count..count-1, so it returns before any
    // notification.
    if (paths.isEmpty())
        return;
    // With 3 rows and 2 new paths, rows 3 to 4 are announced.
    beginInsertRows({}, count(), count() + int(paths.size()) - 1);
    m_paths.append(paths);
    endInsertRows();
}

void FileListModel::setText(int row, const QString& path)
{
    // The row must already exist; only the display role is reported as changed.
    m_paths[row] = path;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void FileListModel::removeAt(int row)
{
    beginRemoveRows({}, row, row);
    m_paths.removeAt(row);
    endRemoveRows();
}

void FileListModel::clear()
{
    beginResetModel();
    m_paths.clear();
    endResetModel();
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a child of an item, and a flat list has none.
    return parent.isValid() ? 0 : count();
}

int FileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_hasColumn ? 0 : 1;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    // Only the display role yields the path, and rows out of range yield an empty QVariant.
    if (!index.isValid() || index.row() >= count() || role != Qt::DisplayRole)
        return {};
    return m_paths.at(index.row());
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole && m_hasColumn)
        return m_header;
    return {};
}
