#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>
#include <optional>

// A length read for a listed entry: the entry's id, the row it stood at when it was noted (its
// row may have changed since), and its playing time in ms (none: the file could not be read).
struct EntryLength {
    quint64 id = 0;
    int row = 0;
    std::optional<qint64> ms;
};

// The batch to convert: full paths in the order they were added (duplicates allowed), shown
// with each file's playing time once it is known. Rows are 0-based here; the list's users speak
// of entries 1..count. Each entry can also carry how far a run has got with it; any edit that
// removes entries or changes their order forgets all of that, since it no longer belongs to the
// rows it was set on.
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

    enum Column { PathColumn = 0, LengthColumn = 1 };

    // The list shows nothing, not even a header, until its columns are added at start-up: the
    // paths first, then their lengths.
    void addColumn(const QString& header);

    int count() const { return int(m_paths.size()); }
    const QString& text(int row) const { return m_paths.at(row); }
    const QStringList& paths() const { return m_paths; }
    bool contains(const QString& path) const { return m_paths.contains(path); }

    // Appending keeps the states of the entries already there; new entries have none.
    void append(const QString& path);
    void append(const QStringList& paths);
    // These forget every entry's state. A new text makes a new entry, whose length is unknown.
    void setText(int row, const QString& path);
    // The two entries trade places, each keeping its length.
    void exchange(int row, int otherRow);
    void removeAt(int row);
    void clear();

    // Each entry has an id that no other entry ever gets, so that a length read for it never
    // lands on another entry after an edit. Ids grow in the order entries are made.
    quint64 entryId(int row) const { return m_entries.at(row).id; }
    // The id of the entry made last, listed or not; 0 before the first.
    quint64 newestEntryId() const { return m_nextId - 1; }
    // The playing time of the entry's file; none while unknown or unreadable.
    std::optional<qint64> length(int row) const;
    // Lengths of entries no longer listed are dropped.
    void setLengths(const QList<EntryLength>& lengths);

    // detail is the reason for Failed and the result's path for Converted and AlreadyConverted;
    // for a file left alone as a result itself, what the run said ("already converted at 150 %");
    // note a sentence more on the entry (how a result differs from what was asked for). Tooltips
    // and screen readers get the state in a word with a shortened detail, and the note below.
    void setState(int row, EntryState state, const QString& detail = {}, const QString& note = {});
    EntryState state(int row) const;
    QString detail(int row) const;
    QString note(int row) const;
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
        QString note;
    };

    struct Entry {
        quint64 id = 0;
        qint64 lengthMs = -1; // -1: unknown
    };

    Entry makeEntry() { return {m_nextId++, -1}; }
    int lastColumn() const;
    int currentRow(const EntryLength& length, QHash<quint64, int>& rowsById) const;
    void lengthsChanged(QList<int> rows);
    QVariant lengthData(int row, int role) const;
    QString description(int row) const;
    void stateChanged(int firstRow, int lastRow);

    QStringList m_paths;
    QList<Entry> m_entries; // by row, beside m_paths
    quint64 m_nextId = 1;
    QHash<int, Outcome> m_outcomes; // by row; rows without a state are not kept
    QStringList m_headers;
};
