#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <chrono>

class QLocalSocket;

// The local socket through which a later start hands its names to the window already open:
// "brindlewave-instance" in the user's runtime folder ($XDG_RUNTIME_DIR); empty when the
// platform has no such folder.
QString InstanceSocketPath();

// The listening side, owned by the window that takes the names of later starts. The socket
// can be reached by its user only.
class RunningInstance : public QObject {
    Q_OBJECT
public:
    explicit RunningInstance(const QString& socketPath = InstanceSocketPath(),
                             QObject* parent = nullptr);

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
    void accept();
    void receive(QLocalSocket* connection);

    QString m_path;
    QLocalServer m_server;
    QString m_error;
};

// Hands the paths to the window listening at socketPath. True once that window has taken them;
// false when none listens or it does not answer in time. Runs the event loop while it waits, so
// a listener in the same thread is served too.
bool HandToRunningInstance(const QStringList& paths,
                           const QString& socketPath = InstanceSocketPath(),
                           std::chrono::milliseconds timeout = std::chrono::seconds(5));
