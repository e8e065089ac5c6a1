#include "engine/list/FileListModel.h"

#include "engine/platform/ShortText.h"

#include <algorithm>

namespace {

// A tooltip or a screen reader's description says no more than a few lines.
constexpr qsizetype MaxDescribedChars = 300;
constexpr qsizetype MaxDescribedLines = 3;
constexpr qsizetype MaxDescribedWordChars = 100;

} // namespace

void FileListModel::addColumn(const QString& header)
{
    if (m_hasColumn)
        return;
    beginInsertColumns({}, 0, 0);
    m_header = header;
    m_hasColumn = true;
    endInsertColumns();
}

void FileListModel::append(const QString& path)
{
    beginInsertRows({}, count(), count());
    m_paths.append(path);
    endInsertRows();
}

void FileListModel::append(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    beginInsertRows({}, count(), count() + int(paths.size()) - 1);
    m_paths.append(paths);
    endInsertRows();
}

void FileListModel::setText(int row, const QString& path)
{
    clearStates();
    m_paths[row] = path;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void FileListModel::removeAt(int row)
{
    clearStates();
    beginRemoveRows({}, row, row);
    m_paths.removeAt(row);
    endRemoveRows();
}

void FileListModel::clear()
{
    beginResetModel();
    m_paths.clear();
    m_outcomes.clear();
    endResetModel();
}

void FileListModel::setState(int row, EntryState state, const QString& detail)
{
    if (row < 0 || row >= count())
        return;
    if (state == EntryState::None)
        m_outcomes.remove(row);
    else
        m_outcomes.insert(row, {state, detail});
    stateChanged(row, row);
}

FileListModel::EntryState FileListModel::state(int row) const
{
    return m_outcomes.value(row).state;
}

QString FileListModel::detail(int row) const
{
    return m_outcomes.value(row).detail;
}

void FileListModel::clearStates()
{
    QList<int> rows = m_outcomes.keys();
    m_outcomes.clear();
    std::sort(rows.begin(), rows.end());
    // One signal for each run of neighbouring rows.
    for (qsizetype first = 0; first < rows.size();) {
        qsizetype last = first;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1)
            ++last;
        stateChanged(rows[first], rows[last]);
        first = last + 1;
    }
}

void FileListModel::stateChanged(int firstRow, int lastRow)
{
    emit dataChanged(index(firstRow), index(lastRow),
                     {StateRole, DetailRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

QString FileListModel::description(int row) const
{
    const Outcome outcome = m_outcomes.value(row);
    QString word;
    switch (outcome.state) {
    case EntryState::None:
        return {};
    case EntryState::Waiting:
        word = QStringLiteral("Waiting");
        break;
    case EntryState::Converting:
        word = QStringLiteral("Converting");
        break;
    case EntryState::Converted:
        word = QStringLiteral("Converted");
        break;
    case EntryState::Failed:
        word = QStringLiteral("Could not be converted");
        break;
    case EntryState::AlreadyConverted:
        word = QStringLiteral("already converted");
        break;
    }
    if (outcome.detail.isEmpty())
        return word;
    return word + QStringLiteral(": ") +
           CutText(ElideLongWords(outcome.detail, MaxDescribedWordChars), MaxDescribedChars,
                   MaxDescribedLines);
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

int FileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_hasColumn ? 0 : 1;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_paths.at(index.row());
    case StateRole:
        return int(state(index.row()));
    case DetailRole:
        return detail(index.row());
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        const QString text = description(index.row());
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole && m_hasColumn)
        return m_header;
    return {};
}
