#include "engine/list/EntryLengths.h"

#include "engine/mp3/AudioLength.h"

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
    connect(&m_list, &QAbstractItemModel::rowsInserted, this, &EntryLengths::listChanged);
    connect(&m_list, &QAbstractItemModel::dataChanged, this, &EntryLengths::noteChangedTexts);
    connect(&m_list, &QAbstractItemModel::modelReset, this, &EntryLengths::forgetAll);
    if (m_list.count() > 0)
        listChanged();
}

// The thread ends before the list can go.
EntryLengths::~EntryLengths() = default;

// Called for every entry added one at a time, so it only counts: the timer starts once.
void EntryLengths::listChanged()
{
    ++m_changes;
    if (m_quiet.isActive())
        return;
    m_changesAtStart = m_changes;
    m_quiet.start();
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
        if (m_list.entryId(row) > m_notedUpTo)
            return listChanged();
    }
}

void EntryLengths::quietTimeUp()
{
    if (m_changes != m_changesAtStart) {
        // Still being added to: wait until it has been quiet for a whole interval.
        m_changesAtStart = m_changes;
        m_quiet.start();
        return;
    }
    readNewEntries();
}

void EntryLengths::readNewEntries()
{
    QList<PendingEntry> entries;
    quint64 newest = m_notedUpTo;
    for (int row = 0; row < m_list.count(); ++row) {
        const quint64 id = m_list.entryId(row);
        if (id <= m_notedUpTo)
            continue;
        entries.append({id, row, m_list.text(row)});
        newest = std::max(newest, id);
    }
    m_notedUpTo = newest;
    if (!entries.isEmpty())
        m_reader->add(std::move(entries));
}

void EntryLengths::forgetAll()
{
    m_reader->forget();
}
