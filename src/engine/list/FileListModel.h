#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>

// The batch to convert: full paths in the order they were added (duplicates allowed),
// shown in one column. Rows are 0-based here; the list's users speak of entries 1..count.
// Each entry can also carry how far a run has got with it; any edit that removes entries or
// changes their order forgets all of that, since it no longer belongs to the rows it was set on.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // AlreadyConverted: left alone, as its result was there already.
    enum class EntryState { None, Waiting, Converting, Converted, Failed, AlreadyConverted };
    Q_ENUM(EntryState)

    enum Role {
        StateRole = Qt::UserRole + 1, // the EntryState, as an int
        DetailRole,                   // the detail given with the state, in full
    };

    using QAbstractListModel::QAbstractListModel;

    // The list shows nothing, not even a header, until its column is added at start-up.
    void addColumn(const QString& header);

    int count() const { return int(m_paths.size()); }
    const QString& text(int row) const { return m_paths.at(row); }
    const QStringList& paths() const { return m_paths; }
    bool contains(const QString& path) const { return m_paths.contains(path); }

    // Appending keeps the states of the entries already there; new entries have none.
    void append(const QString& path);
    void append(const QStringList& paths);
    // These forget every entry's state.
    void setText(int row, const QString& path);
    void removeAt(int row);
    void clear();

    // detail is the reason for Failed and the result's path for Converted and AlreadyConverted.
    // Tooltips and screen readers get the state in a word with a shortened detail.
    void setState(int row, EntryState state, const QString& detail = {});
    EntryState state(int row) const;
    QString detail(int row) const;
    bool hasStates() const { return !m_outcomes.isEmpty(); }
    void clearStates();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Outcome {
        EntryState state = EntryState::None;
        QString detail;
    };

    QString description(int row) const;
    void stateChanged(int firstRow, int lastRow);

    QStringList m_paths;
    QHash<int, Outcome> m_outcomes; // by row; rows without a state are not kept
    QString m_header;
    bool m_hasColumn = false;
};
