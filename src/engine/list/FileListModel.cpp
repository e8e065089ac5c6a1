/*
 * Holds the batch's paths and, row for row beside them in m_entries, an Entry carrying a
 * never-reused id and a length. Run states are kept apart, in m_outcomes, keyed by row. setText,
 * exchange and removeAt drop every state before they edit, because states are keyed by row, while
 * appends keep them. Lengths arrive later through setLengths, which finds each entry's current row
 * by its id and signals redraws in runs of neighbouring rows.
 */
#include "engine/list/FileListModel.h"

#include "engine/platform/DurationText.h"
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
    // Only the path and length columns exist; once two headers are there, further calls do
    // nothing.
    if (m_headers.size() > LengthColumn)
        return;
    const int column = int(m_headers.size());
    beginInsertColumns({}, column, column);
    m_headers.append(header);
    endInsertColumns();
}

void FileListModel::append(const QString& path)
{
    beginInsertRows({}, count(), count());
    m_paths.append(path);
    m_entries.append(makeEntry());
    endInsertRows();
}

void FileListModel::append(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // With 3 rows and 2 paths, rows 3..4 are announced.
    beginInsertRows({}, count(), count() + int(paths.size()) - 1);
    m_paths.append(paths);
    m_entries.reserve(m_paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
        m_entries.append(makeEntry());
    endInsertRows();
}

void FileListModel::setText(int row, const QString& path)
{
    // States are cleared first, and their signals go out while the rows still stand as they were.
    clearStates();
    m_paths[row] = path;
    // A new entry gets a new id with an unknown length, so a length read for the old path finds no
    // row.
    m_entries[row] = makeEntry();
    // The signal spans the length column too, so the old time stops showing.
    emit dataChanged(index(row, PathColumn), index(row, lastColumn()), {Qt::DisplayRole});
}

void FileListModel::exchange(int row, int otherRow)
{
    clearStates();
    m_paths.swapItemsAt(row, otherRow);
    // m_entries is swapped along with m_paths, so each id keeps its length.
    m_entries.swapItemsAt(row, otherRow);
    for (const int changed : {row, otherRow})
        emit dataChanged(index(changed, PathColumn), index(changed, lastColumn()),
                         {Qt::DisplayRole});
}

void FileListModel::removeAt(int row)
{
    clearStates();
    beginRemoveRows({}, row, row);
    m_paths.removeAt(row);
    m_entries.removeAt(row);
    endRemoveRows();
}

void FileListModel::clear()
{
    beginResetModel();
    m_paths.clear();
    m_entries.clear();
    // The reset covers every row, so states are dropped without signals of their own.
    m_outcomes.clear();
    endResetModel();
}

int FileListModel::lastColumn() const
{
    // With no headers yet this gives 0 rather than -1.
    return std::max(int(m_headers.size()) - 1, 0);
}

std::optional<qint64> FileListModel::length(int row) const
{
    const qint64 ms = m_entries.at(row).lengthMs;
    return ms >= 0 ? std::optional(ms) : std::nullopt;
}

void FileListModel::setLengths(const QList<EntryLength>& lengths)
{
    QHash<quint64, int> rowsById; // made only when an entry has moved since it was noted
    QList<int> changed;
    changed.reserve(lengths.size());
    for (const EntryLength& length : lengths) {
        // An unreadable file keeps -1, so its length stays unknown.
        if (!length.ms)
            continue;
        const int row = currentRow(length, rowsById);
        if (row < 0)
            continue;
        // Negative times are raised to 0 so that they never read as the -1 that marks unknown.
        m_entries[row].lengthMs = std::max<qint64>(*length.ms, 0);
        changed.append(row);
    }
    lengthsChanged(std::move(changed));
}

// Where the entry stands now: the row it was noted at unless the list was edited since; -1 when
// it is no longer listed.
int FileListModel::currentRow(const EntryLength& length, QHash<quint64, int>& rowsById) const
{
    // Entry noted at row 5: when row 5 still holds its id, that row is used without any search.
    if (length.row >= 0 && length.row < count() && m_entries.at(length.row).id == length.id)
        return length.row;
    // The id-to-row map is built only on the first miss and then reused for the rest of the batch.
    if (rowsById.isEmpty()) {
        rowsById.reserve(count());
        for (int row = 0; row < count(); ++row)
            rowsById.insert(m_entries.at(row).id, row);
    }
    return rowsById.value(length.id, -1);
}

// One signal for each run of neighbouring rows, so that a long list redraws once per batch.
void FileListModel::lengthsChanged(QList<int> rows)
{
    if (lastColumn() != LengthColumn)
        return;
    std::sort(rows.begin(), rows.end());
    for (qsizetype first = 0; first < rows.size();) {
        qsizetype last = first;
        // The test is <= so that repeated rows merge: rows {3,4,4,7} give the runs 3..4 and 7.
        while (last + 1 < rows.size() && rows[last + 1] <= rows[last] + 1)
            ++last;
        emit dataChanged(index(rows[first], LengthColumn), index(rows[last], LengthColumn),
                         {Qt::DisplayRole});
        first = last + 1;
    }
}

void FileListModel::setState(int row, EntryState state, const QString& detail, const QString& note)
{
    if (row < 0 || row >= count())
        return;
    // A None state removes the row, so hasStates is true only while some row holds a state.
    if (state == EntryState::None)
        m_outcomes.remove(row);
    else
        m_outcomes.insert(row, {state, detail, note});
    stateChanged(row, row);
}

FileListModel::EntryState FileListModel::state(int row) const
{
    // A row without a state gets a default Outcome, which is None with empty texts.
    return m_outcomes.value(row).state;
}

QString FileListModel::detail(int row) const
{
    return m_outcomes.value(row).detail;
}

QString FileListModel::note(int row) const
{
    return m_outcomes.value(row).note;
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
    // Every role shown from the state is named, since the tooltip and the description change along
    // with it.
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
    // A detail that says the state itself ("already converted at 150 %") stands alone.
    if (outcome.detail.startsWith(word))
        word.clear();
    else if (!outcome.detail.isEmpty())
        word += QStringLiteral(": ");
    word += CutText(ElideLongWords(outcome.detail, MaxDescribedWordChars), MaxDescribedChars,
                    MaxDescribedLines);
    // The note stands whole below the detail, however long the path before it.
    return outcome.note.isEmpty() ? word : word + QLatin1Char('\n') + outcome.note;
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: an index that has a parent has no rows.
    return parent.isValid() ? 0 : count();
}

int FileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    if (index.column() == LengthColumn)
        return lengthData(index.row(), role);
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
        // An empty description becomes a null QVariant, so no empty tooltip is shown.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_headers.size() &&
        role == Qt::DisplayRole)
        return m_headers.at(section);
    return {};
}

// The length column shows the playing time alone: the state's picture and its description stand
// beside the path.
QVariant FileListModel::lengthData(int row, int role) const
{
    // Times are right-aligned so that their digits line up.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const std::optional<qint64> ms = length(row);
    return ms ? QVariant(LengthText(*ms)) : QVariant();
}
