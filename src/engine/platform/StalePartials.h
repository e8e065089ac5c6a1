#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// A conversion writes its result under a hidden name beside the output, ".brindlewave-XXXXXX.mp3"
// (six letters as QTemporaryFile makes them), and renames it when it is complete; FFmpeg writes
// what it tells into captures in the private temporary folder, "out-XXXXXX.txt" (a probe's) and
// "meta-XXXXXX.txt" (a decoding's metadata). A program that was ended without its close handling
// leaves such files behind.

// A partial result just made: its name in its folder and a descriptor open on it, the caller's to
// close.
struct NewPartial {
    QByteArray name;
    int descriptor = -1;
};

// Makes a new, empty partial result under a name of the kind above that no entry has, in the folder
// open as folder, readable and writable by its owner only. The descriptor is -1, with errno set,
// when none can be made.
NewPartial MakePartial(int folder);

// Marks a partial result or a capture as owned by a living run: an exclusive lock on the file
// (flock, held by an open file description of this process) for as long as the lock is held. The
// tool writing the file through its own descriptor does not disturb the lock.
class PartialLock {
public:
    PartialLock() = default;
    ~PartialLock();
    PartialLock(const PartialLock&) = delete;
    PartialLock& operator=(const PartialLock&) = delete;

    // Locks the file open as descriptor (which stays the caller's to close); false when the file
    // system keeps it from being locked.
    bool hold(int descriptor);
    void release();

private:
    int m_descriptor = -1;
};

// Removes, in folder itself (not below it), the partial results a run of the program left: regular
// files (never links) named exactly as above, owned by the effective user, last modified before
// processStart and locked by no living run (a run that is suspended or slow still owns its
// partial). Nothing else is touched; a folder that cannot be read, or an invalid processStart,
// removes nothing. Answers how many files it removed.
int RemoveStalePartials(const QString& folder, const QDateTime& processStart);

// Removes the captures a run of the program left in folder (the private temporary folder), as
// RemoveStalePartials removes partial results.
int RemoveStaleCaptures(const QString& folder, const QDateTime& processStart);

// The moment the running process started (never later than that), or an invalid QDateTime when
// the system does not tell. Read once.
QDateTime ProcessStartTime();
