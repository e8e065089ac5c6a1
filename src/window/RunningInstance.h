#pragma once

#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>

class QLocalSocket;

// The local socket through which a later start hands its names to the window already open:
// "brindlewave-instance" in the user's runtime folder ($XDG_RUNTIME_DIR); empty when the
// platform has no such folder.
QString InstanceSocketPath();

// The listening side, owned by the window that takes the names of later starts. The socket
// can be reached by its user only. Whatever connects, the window keeps listening: it holds at
// most MostConnections connections at once (a new one ends the oldest), ends a connection that
// has not sent its whole request within RequestTimeLimit or sends more than MostRequestBytes,
// and when the program runs out of descriptors, later starts wait until it has some again.
class RunningInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int MostConnections = 16;
    static constexpr std::chrono::milliseconds RequestTimeLimit{5000};
    static constexpr qint64 MostRequestBytes = 1 << 20;

    explicit RunningInstance(const QString& socketPath = InstanceSocketPath(),
                             QObject* parent = nullptr);
    ~RunningInstance() override;
    Q_DISABLE_COPY_MOVE(RunningInstance)

    // Starts listening. A socket file that nothing answers at any more (left by a window that
    // ended without removing it) is replaced. False, with errorString() set, when another window
    // is listening already or the socket cannot be made.
    bool listen();
    QString errorString() const { return m_error; }
    QString socketPath() const { return m_path; }

signals:
    // Absolute paths, in the order the later start was given them.
    void pathsReceived(const QStringList& paths);

private:
    bool makeSocket();
    void acceptWaiting();
    void take(int descriptor);
    void receive(QLocalSocket* connection);
    void drop(QLocalSocket* connection);

    QString m_path;
    QString m_error;
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_retry;                     // accepts again once descriptors may be free
    QList<QLocalSocket*> m_connections; // oldest first
};

// Whether a socket file and the folder that holds it, as lstat and stat describe them, can only be
// user's own: a socket that user owns, in a folder that user owns and nobody else may write to, so
// that nobody else can have put a socket of their own at its name.
bool IsOwnSocket(const struct stat& socket, const struct stat& folder, uid_t user);

// Whether the process at the other end of the connected local socket descriptor runs as user, as
// the system tells (SO_PEERCRED); false when it does not tell.
bool PeerIsUser(int descriptor, uid_t user);

// Hands the paths to the window listening at socketPath. True once that window has taken them;
// false when none listens, it does not answer in time, or the paths take more than
// MostRequestBytes. Runs the event loop while it waits, so
// a listener in the same thread is served too. The names go only to a window of the same user: a
// socket that IsOwnSocket refuses, or another user's process at the other end, gets nothing.
bool HandToRunningInstance(const QStringList& paths,
                           const QString& socketPath = InstanceSocketPath(),
                           std::chrono::milliseconds timeout = std::chrono::seconds(5));
