#pragma once

#include "engine/list/FileListModel.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class LengthReader;

// Reads the playing time of every entry of a list in the background and hands the lengths to the
// list in batches, each by the entry's id. Adding entries costs the list nothing more: reading
// begins once the list has stayed unchanged for a moment, so a long add is over first, and the
// files are opened on a thread of its own at a low priority. Clearing the list drops everything
// still to be read.
class EntryLengths : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<std::optional<qint64>(const QString& path)>;

    // How long the list must stay unchanged before its new entries are read.
    static constexpr int QuietMs = 100;

    // read gives a file's length; ListedLengthMs unless a test puts another in.
    explicit EntryLengths(FileListModel& list, Reader read = {}, QObject* parent = nullptr);
    ~EntryLengths() override;

signals:
    // A batch of lengths has reached the list.
    void lengthsRead();

private:
    void listChanged();
    void noteChangedTexts(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                          const QList<int>& roles);
    void quietTimeUp();
    void readNewEntries();
    void forgetAll();

    FileListModel& m_list;
    quint64 m_notedUpTo = 0; // every entry up to this id is read or being read
    QTimer m_quiet;
    quint64 m_changes = 0;        // changes to the list so far
    quint64 m_changesAtStart = 0; // when the quiet timer last started
    std::unique_ptr<LengthReader> m_reader;
};
