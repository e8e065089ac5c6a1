#include "window/RunningInstance.h"

#include <QDataStream>
#include <QEventLoop>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace {

using namespace std::chrono_literals;

// The first word of every request, so that anything else talking to the socket is turned away.
constexpr quint32 RequestMark = 0x42574e31; // "BWN1"
constexpr char Taken = 'k';

constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;

// Connects the socket and runs the event loop until it is connected, refused or the time is up.
bool Connected(QLocalSocket& socket, const QString& path, std::chrono::milliseconds timeout)
{
    QEventLoop loop;
    bool settled = false;
    const auto settle = [&] {
        settled = true;
        loop.quit();
    };
    QObject::connect(&socket, &QLocalSocket::connected, &loop, settle);
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, settle);
    QTimer::singleShot(timeout, &loop, settle);
    socket.connectToServer(path);
    if (!settled && socket.state() != QLocalSocket::ConnectedState)
        loop.exec();
    return socket.state() == QLocalSocket::ConnectedState;
}

} // namespace

QString InstanceSocketPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/brindlewave-instance");
}

RunningInstance::RunningInstance(const QString& socketPath, QObject* parent)
    : QObject(parent), m_path(socketPath)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &RunningInstance::accept);
}

bool RunningInstance::listen()
{
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("The user's runtime folder is unknown.");
        return false;
    }
    // Making a private socket replaces whatever stands at its path, a live window's socket too.
    QLocalSocket probe;
    if (Connected(probe, m_path, 1s)) {
        m_error = QStringLiteral("Another window listens at \"%1\".").arg(m_path);
        return false;
    }
    QLocalServer::removeServer(m_path);
    if (!m_server.listen(m_path)) {
        m_error = m_server.errorString();
        return false;
    }
    return true;
}

void RunningInstance::accept()
{
    while (QLocalSocket* connection = m_server.nextPendingConnection()) {
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        connect(connection, &QLocalSocket::readyRead, this,
                [this, connection] { receive(connection); });
        // Data may have come with the connection.
        receive(connection);
    }
}

// A request may arrive in pieces; it is read once it is whole.
void RunningInstance::receive(QLocalSocket* connection)
{
    QDataStream in(connection);
    in.setVersion(StreamVersion);
    in.startTransaction();
    quint32 mark = 0;
    QStringList paths;
    in >> mark;
    if (in.status() == QDataStream::Ok && mark != RequestMark) {
        in.abortTransaction();
        connection->abort();
        return;
    }
    in >> paths;
    if (!in.commitTransaction())
        return;
    // The answer goes first: adding the paths may take a while and the start is waiting.
    connection->write(&Taken, 1);
    connection->flush();
    emit pathsReceived(paths);
}

bool HandToRunningInstance(const QStringList& paths, const QString& socketPath,
                           std::chrono::milliseconds timeout)
{
    if (socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    if (!Connected(socket, socketPath, timeout))
        return false;
    QDataStream out(&socket);
    out.setVersion(StreamVersion);
    out << RequestMark << paths;

    QEventLoop loop;
    bool taken = false;
    const auto answered = [&] {
        taken = socket.read(1) == QByteArray(1, Taken);
        loop.quit();
    };
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, answered);
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    return taken;
}
