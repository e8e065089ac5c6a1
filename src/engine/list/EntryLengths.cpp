#include "engine/list/EntryLengths.h"

#include "engine/audio/AudioLength.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// The list gets its lengths in batches, so that a long list does not redraw for every file.
constexpr qint64 BatchMs = 100;

// How long a slice of a pass over the list may keep the event loop waiting, and how many entries
// it looks at: copying a path touches memory of its own, which takes a while over 100,000 entries.
constexpr qint64 SliceMs = 4;
constexpr int SliceRows = 4096;

// An entry to read: its id, the row it stood at and its path.
struct PendingEntry {
    quint64 id = 0;
    int row = 0;
    QString path;
};

// Below the window's thread: the reading must never keep the window from being served.
void LowerThisThreadsPriority()
{
#ifdef Q_OS_LINUX
    // On Linux each thread has a nice value of its own.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
#endif
}

} // namespace

// The thread that opens the files. forget() drops the work queued and the batch being read; the
// thread ends with its owner, once the file it is reading is read.
class LengthReader {
public:
    using Deliver = std::function<void(QList<EntryLength>)>;

    LengthReader(EntryLengths::Reader read, Deliver deliver)
        : m_read(std::move(read)), m_deliver(std::move(deliver)),
          m_thread(QThread::create([this] { run(); }))
    {
        m_thread->start(QThread::LowPriority);
    }

    ~LengthReader()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
            m_queue.clear();
        }
        m_wake.notify_one();
        m_thread->wait();
    }

    void add(QList<PendingEntry> entries)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(entries));
        }
        m_wake.notify_one();
    }

    void forget()
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        ++m_generation;
    }

private:
    void run()
    {
        LowerThisThreadsPriority();
        QList<EntryLength> batch;
        QElapsedTimer sinceDelivery;
        sinceDelivery.start();
        for (;;) {
            QList<PendingEntry> entries;
            quint64 generation = 0;
            {
                std::unique_lock lock(m_mutex);
                if (m_queue.empty() && !batch.isEmpty()) {
                    // Nothing more to read for now: what was read goes to the list at once.
                    lock.unlock();
                    m_deliver(std::exchange(batch, {}));
                    sinceDelivery.restart();
                    continue;
                }
                m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
                if (m_quit)
                    return;
                entries = std::move(m_queue.front());
                m_queue.pop_front();
                generation = m_generation;
            }
            for (const PendingEntry& entry : std::as_const(entries)) {
                if (m_quit || m_generation != generation)
                    break;
                batch.append({entry.id, entry.row, m_read(entry.path)});
                if (sinceDelivery.elapsed() >= BatchMs) {
                    m_deliver(std::exchange(batch, {}));
                    sinceDelivery.restart();
                }
            }
        }
    }

    EntryLengths::Reader m_read;
    Deliver m_deliver;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QList<PendingEntry>> m_queue;
    std::atomic<bool> m_quit = false;
    std::atomic<quint64> m_generation = 0;
    std::unique_ptr<QThread> m_thread;
};

EntryLengths::EntryLengths(FileListModel& list, Reader read, QObject* parent)
    : QObject(parent), m_list(list)
{
    if (!read)
        read = ListedLengthMs;
    m_reader = std::make_unique<LengthReader>(std::move(read), [this](QList<EntryLength> lengths) {
        // Posted to this object's thread; dropped if this object is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, lengths = std::move(lengths)] {
                m_list.setLengths(lengths);
                emit lengthsRead();
            },
            Qt::QueuedConnection);
    });
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(QuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &EntryLengths::quietTimeUp);
    m_nextSlice.setSingleShot(true);
    m_nextSlice.setInterval(0);
    connect(&m_nextSlice, &QTimer::timeout, this, &EntryLengths::passSlice);
    watchForNewRows();
    connect(&m_list, &QAbstractItemModel::dataChanged, this, &EntryLengths::noteChangedTexts);
    connect(&m_list, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { noteRemovedRows(first, last); });
    connect(&m_list, &QAbstractItemModel::modelReset, this, &EntryLengths::forgetAll);
    if (m_list.count() > 0)
        listChanged();
}

// The thread ends before the list can go.
EntryLengths::~EntryLengths() = default;

// What the list has become: the newest entry made, and how often a new entry was moved.
EntryLengths::Stamp EntryLengths::stamp() const
{
    return {m_list.newestEntryId(), m_moves};
}

// Only the first of many entries added one at a time is heard of: the quiet timer then tells by
// the stamp whether more have come, so adding costs the list no call here.
void EntryLengths::watchForNewRows()
{
    connect(&m_list, &QAbstractItemModel::rowsInserted, this, &EntryLengths::listChanged,
            Qt::ConnectionType(Qt::SingleShotConnection | Qt::UniqueConnection));
}

void EntryLengths::listChanged()
{
    if (m_quiet.isActive())
        return;
    m_stampAtStart = stamp();
    m_quiet.start();
}

bool EntryLengths::isNew(quint64 id) const
{
    return id > m_notedUpTo && !m_handedOver.contains(id);
}

// A new text is a new entry, with an id newer than any noted; entries that trade places keep
// their ids and are not read again.
void EntryLengths::noteChangedTexts(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                    const QList<int>& roles)
{
    if (!topLeft.isValid() || topLeft.column() != FileListModel::PathColumn ||
        !(roles.isEmpty() || roles.contains(Qt::DisplayRole)))
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        if (isNew(m_list.entryId(row))) {
            ++m_moves;
            return listChanged();
        }
    }
}

// The rows behind a removed one move up: the pass must not step over the first of them.
void EntryLengths::noteRemovedRows(int first, int last)
{
    if (m_passing && first < m_passRow)
        m_passRow -= std::min(last + 1, m_passRow) - first;
}

void EntryLengths::quietTimeUp()
{
    if (stamp() != m_stampAtStart) {
        // Still being added to: wait until it has been quiet for a whole interval.
        m_stampAtStart = stamp();
        m_quiet.start();
        return;
    }
    watchForNewRows();
    // A pass under way looks at the list again once it is over.
    if (!m_passing)
        beginPass();
}

void EntryLengths::beginPass()
{
    m_passing = true;
    m_passRow = 0;
    m_stampAtPass = stamp();
    m_passNewest = m_notedUpTo;
    passSlice();
}

void EntryLengths::passSlice()
{
    QElapsedTimer slice;
    slice.start();
    QList<PendingEntry> entries;
    const int end = std::min(m_list.count(), m_passRow + SliceRows);
    for (; m_passRow < end; ++m_passRow) {
        // The clock is read now and then only.
        if ((m_passRow & 255) == 0 && slice.elapsed() >= SliceMs)
            break;
        const quint64 id = m_list.entryId(m_passRow);
        m_passNewest = std::max(m_passNewest, id);
        if (!isNew(id))
            continue;
        m_handedOver.insert(id);
        entries.append({id, m_passRow, m_list.text(m_passRow)});
    }
    if (!entries.isEmpty())
        m_reader->add(std::move(entries));
    if (m_passRow < m_list.count())
        return m_nextSlice.start();
    m_passing = false;
    if (stamp() != m_stampAtPass) {
        // Entries were made or moved past the pass: another looks once the list is quiet.
        listChanged();
        return;
    }
    m_notedUpTo = m_passNewest;
    m_handedOver.clear();
}

void EntryLengths::forgetAll()
{
    m_nextSlice.stop();
    m_passing = false;
    m_handedOver.clear();
    m_reader->forget();
}
