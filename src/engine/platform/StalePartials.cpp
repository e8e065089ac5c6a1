#include "engine/platform/StalePartials.h"

#include <QByteArrayView>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr QByteArrayView Prefix(".brindlewave-");
constexpr QByteArrayView Suffix(".mp3");
constexpr qsizetype RandomLength = 6;

// prefix + six letters + suffix, as QTemporaryFile makes names of its template.
bool isTemporaryName(QByteArrayView name, QByteArrayView prefix, QByteArrayView suffix)
{
    if (name.size() != prefix.size() + RandomLength + suffix.size() || !name.startsWith(prefix) ||
        !name.endsWith(suffix))
        return false;
    const QByteArrayView random = name.sliced(prefix.size(), RandomLength);
    return std::all_of(random.begin(), random.end(), isAsciiLetter);
}

// ".brindlewave-" + six letters + ".mp3".
bool isPartialName(QByteArrayView name)
{
    return isTemporaryName(name, Prefix, Suffix);
}

// A probe's capture of FFmpeg's description, or the metadata a decoding FFmpeg wrote.
bool isCaptureName(QByteArrayView name)
{
    return isTemporaryName(name, "out-", ".txt") || isTemporaryName(name, "meta-", ".txt");
}

qint64 modifiedMSecsSinceEpoch(const struct stat& info)
{
    return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

qint64 roundedUpMSecs(const timespec& time)
{
    return qint64(time.tv_sec) * 1000 + (time.tv_nsec + 999999) / 1000000;
}

// Whether the entry, examined without following a link, is a partial this user's earlier run left.
bool looksStale(const struct stat& info, qint64 processStart)
{
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
           modifiedMSecsSinceEpoch(info) < processStart;
}

bool sameEntry(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the stale file name in the folder open as folder, unless a living run holds its lock.
// The lock is taken before the name is checked again, so the name that is removed is the file that
// was locked.
bool removeUnowned(int folder, const char* name, qint64 processStart)
{
    struct stat listed {};
    if (::fstatat(folder, name, &listed, AT_SYMLINK_NOFOLLOW) != 0 ||
        !looksStale(listed, processStart))
        return false;
    const int descriptor =
        ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return false;
    struct stat opened {};
    struct stat named {};
    const bool removed = ::fstat(descriptor, &opened) == 0 && sameEntry(opened, listed) &&
                         looksStale(opened, processStart) &&
                         ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
                         ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                         sameEntry(named, opened) && ::unlinkat(folder, name, 0) == 0;
    ::close(descriptor);
    return removed;
}

// Removes the stale files in folder whose names the test answers true for.
int removeStale(const QString& folder, const QDateTime& processStart,
                bool (*named)(QByteArrayView name))
{
    if (!processStart.isValid())
        return 0;
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(
        ::opendir(QFile::encodeName(folder).constData()), &::closedir);
    if (!stream)
        return 0;
    const int descriptor = ::dirfd(stream.get());
    const qint64 start = processStart.toMSecsSinceEpoch();
    int removed = 0;
    while (const dirent* entry = ::readdir(stream.get())) {
        // The entry is examined by its own name in this folder, so a link is seen as a link.
        if (named(entry->d_name) && removeUnowned(descriptor, entry->d_name, start))
            ++removed;
    }
    return removed;
}

QByteArray randomPartialName()
{
    static constexpr QByteArrayView Letters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QByteArray name = Prefix.toByteArray();
    for (qsizetype i = 0; i < RandomLength; ++i)
        name += Letters[qsizetype(QRandomGenerator::global()->bounded(int(Letters.size())))];
    return name + Suffix.toByteArray();
}

} // namespace

NewPartial MakePartial(int folder)
{
    // Names that are taken are passed over; so many of them at once means something else is
    // wrong, and the last error tells what.
    constexpr int Tries = 100;
    for (int i = 0; i < Tries; ++i) {
        NewPartial partial{randomPartialName()};
        partial.descriptor = ::openat(folder, partial.name.constData(),
                                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (partial.descriptor >= 0 || errno != EEXIST)
            return partial;
    }
    return {};
}

PartialLock::~PartialLock()
{
    release();
}

bool PartialLock::hold(int descriptor)
{
    release();
    // A descriptor of its own, so that the lock outlives the caller's; never passed to a tool.
    m_descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (m_descriptor >= 0 && ::flock(m_descriptor, LOCK_EX | LOCK_NB) == 0)
        return true;
    release();
    return false;
}

void PartialLock::release()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

int RemoveStalePartials(const QString& folder, const QDateTime& processStart)
{
    return removeStale(folder, processStart, isPartialName);
}

int RemoveStaleCaptures(const QString& folder, const QDateTime& processStart)
{
    return removeStale(folder, processStart, isCaptureName);
}

namespace {

QDateTime readProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The command name (field 2) may hold blanks and parentheses; the fields after it follow its
    // last ")", beginning with field 3. Field 22 is the start, in clock ticks after boot.
    const qsizetype nameEnd = text.lastIndexOf(')');
    if (nameEnd < 0)
        return {};
    const QList<QByteArray> fields = text.mid(nameEnd + 2).split(' ');
    constexpr qsizetype StartField = 22 - 3;
    if (fields.size() <= StartField)
        return {};
    bool ok = false;
    const qulonglong ticks = fields[StartField].toULongLong(&ok);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    // The wall clock is read first and every rounding goes the same way, so the answer errs
    // towards earlier, never later.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    timespec sinceBoot{};
    if (!ok || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0)
        return {};
    const qint64 startAfterBoot = qint64(ticks * 1000 / qulonglong(ticksPerSecond));
    return QDateTime::fromMSecsSinceEpoch(now - (roundedUpMSecs(sinceBoot) - startAfterBoot));
}

} // namespace

QDateTime ProcessStartTime()
{
    static const QDateTime start = readProcessStart();
    return start;
}
