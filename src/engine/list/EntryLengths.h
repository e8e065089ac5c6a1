#pragma once

#include "engine/list/FileListModel.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class LengthReader;

// Reads the playing time of every entry of a list in the background and hands the lengths to the
// list in batches, each by the entry's id. Adding entries costs the list nothing more: the new
// entries are looked for once the list has stayed unchanged for a moment, so a long add is over
// first, a few thousand at each turn of the event loop, and the files are opened on a thread of
// its own at a low priority. Clearing the list drops everything still to be read.
class EntryLengths : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<std::optional<qint64>(const QString& path)>;

    // How long the list must stay unchanged before its new entries are looked for.
    static constexpr int QuietMs = 100;

    // read gives a file's length; ListedLengthMs unless a test puts another in.
    explicit EntryLengths(FileListModel& list, Reader read = {}, QObject* parent = nullptr);
    ~EntryLengths() override;

signals:
    // A batch of lengths has reached the list.
    void lengthsRead();

private:
    using Stamp = std::pair<quint64, quint64>;

    Stamp stamp() const;
    void watchForNewRows();
    void listChanged();
    void noteChangedTexts(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                          const QList<int>& roles);
    void noteRemovedRows(int first, int last);
    void quietTimeUp();
    void beginPass();
    void passSlice();
    void forgetAll();
    bool isNew(quint64 id) const;

    FileListModel& m_list;
    QTimer m_quiet;
    quint64 m_moves = 0;  // new entries moved by an exchange so far
    Stamp m_stampAtStart; // when the quiet timer last started

    // A pass over the list hands every entry not yet read to the reader, a slice at a time.
    QTimer m_nextSlice;
    bool m_passing = false;
    int m_passRow = 0;          // the next row the pass looks at
    Stamp m_stampAtPass;        // when the pass began
    quint64 m_passNewest = 0;   // the newest id the pass has seen
    quint64 m_notedUpTo = 0;    // every entry up to this id is read or being read
    QSet<quint64> m_handedOver; // newer entries read or being read

    std::unique_ptr<LengthReader> m_reader;
};
