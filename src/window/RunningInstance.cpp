#include "window/RunningInstance.h"

#include <QDataStream>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

using namespace std::chrono_literals;

// A request is this mark, the length of the rest in bytes, and the names as QDataStream writes a
// QStringList. The mark turns away anything else that talks to the socket; the length lets the
// window wait for the whole request without reading it.
constexpr quint32 RequestMark = 0x42574e32; // "BWN2"
constexpr qint64 HeadBytes = 2 * sizeof(quint32);
constexpr char Taken = 'k';

constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;

// Connections that wait to be accepted, and how long accepting rests when it runs out of
// descriptors.
constexpr int ListenBacklog = 64;
constexpr std::chrono::milliseconds AcceptRetryDelay = 200ms;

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

// Whether the socket file at path, and its folder, are the user's own (IsOwnSocket).
bool IsOwnSocketFile(const QString& path)
{
    struct stat socket {};
    struct stat folder {};
    return ::lstat(QFile::encodeName(path).constData(), &socket) == 0 &&
           ::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) == 0 &&
           IsOwnSocket(socket, folder, ::geteuid());
}

// The names of a request's body; none when the body is not exactly a list of names. Names are read
// one by one, so a count of names claims no memory of its own.
std::optional<QStringList> NamesIn(const QByteArray& body)
{
    QDataStream in(body);
    in.setVersion(StreamVersion);
    quint32 count = 0;
    in >> count;
    QStringList names;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString name;
        in >> name;
        names.append(name);
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return names;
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
    m_retry.setSingleShot(true);
    m_retry.setInterval(AcceptRetryDelay);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        m_notifier->setEnabled(true);
        acceptWaiting();
    });
}

RunningInstance::~RunningInstance()
{
    // The connections go first: ending one runs drop(), which needs the list.
    qDeleteAll(std::exchange(m_connections, {}));
    if (m_listener < 0)
        return;
    m_notifier.reset();
    ::close(m_listener);
    QFile::remove(m_path);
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
    if (!makeSocket())
        return false;
    m_notifier = std::make_unique<QSocketNotifier>(m_listener, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &RunningInstance::acceptWaiting);
    return true;
}

// The socket is made in a private folder beside its path, opened to its user only, and then
// renamed into place in one step, which replaces a socket file that nothing answers at.
bool RunningInstance::makeSocket()
{
    const auto failed = [this](const QString& step) {
        m_error = QStringLiteral("Cannot listen at \"%1\": %2 failed: %3")
                      .arg(m_path, step, QString::fromLocal8Bit(std::strerror(errno)));
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
        return false;
    };
    const QTemporaryDir staging(QFileInfo(m_path).absolutePath() +
                                QStringLiteral("/.brindlewave-XXXXXX"));
    if (!staging.isValid()) {
        m_error = QStringLiteral("Cannot listen at \"%1\": %2").arg(m_path, staging.errorString());
        return false;
    }
    const QByteArray made = QFile::encodeName(staging.filePath(QStringLiteral("s")));
    const QByteArray placed = QFile::encodeName(m_path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(std::max(made.size(), placed.size())) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return failed(QStringLiteral("naming the socket"));
    }
    std::memcpy(address.sun_path, made.constData(), size_t(made.size()) + 1);

    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0)
        return failed(QStringLiteral("socket"));
    if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return failed(QStringLiteral("bind"));
    if (::chmod(made.constData(), S_IRUSR | S_IWUSR) != 0)
        return failed(QStringLiteral("chmod"));
    if (::listen(m_listener, ListenBacklog) != 0)
        return failed(QStringLiteral("listen"));
    if (::rename(made.constData(), placed.constData()) != 0)
        return failed(QStringLiteral("rename"));
    return true;
}

// Takes the connections that wait, a bounded number at a time, so that a flood of them cannot
// keep the window from its other events.
void RunningInstance::acceptWaiting()
{
    for (int taken = 0; taken < MostConnections; ++taken) {
        const int descriptor =
            ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            take(descriptor);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        // Out of descriptors or memory: the connections wait in the socket's queue meanwhile.
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_notifier->setEnabled(false);
            m_retry.start();
        }
        return;
    }
}

void RunningInstance::take(int descriptor)
{
    auto* connection = new QLocalSocket(this);
    if (!connection->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete connection;
        return;
    }
    if (m_connections.size() >= MostConnections)
        drop(m_connections.first());
    m_connections.append(connection);
    // Qt reads no more than this ahead, so one connection holds at most a whole request.
    connection->setReadBufferSize(HeadBytes + MostRequestBytes);
    connect(connection, &QLocalSocket::readyRead, this,
            [this, connection] { receive(connection); });
    connect(connection, &QLocalSocket::disconnected, this,
            [this, connection] { drop(connection); });
    QTimer::singleShot(RequestTimeLimit, connection, [this, connection] { drop(connection); });
    // Data may have come with the connection.
    receive(connection);
}

// A request may arrive in pieces; it is read once it is whole.
void RunningInstance::receive(QLocalSocket* connection)
{
    if (connection->bytesAvailable() < HeadBytes)
        return;
    QDataStream head(connection->peek(HeadBytes));
    head.setVersion(StreamVersion);
    quint32 mark = 0;
    quint32 length = 0;
    head >> mark >> length;
    if (mark != RequestMark || length > MostRequestBytes)
        return drop(connection);
    if (connection->bytesAvailable() < HeadBytes + length)
        return;
    connection->skip(HeadBytes);
    const std::optional<QStringList> paths = NamesIn(connection->read(length));
    if (!paths)
        return drop(connection);
    // The answer goes first: adding the paths may take a while and the start is waiting.
    connection->write(&Taken, 1);
    connection->flush();
    emit pathsReceived(*paths);
}

void RunningInstance::drop(QLocalSocket* connection)
{
    if (!m_connections.removeOne(connection))
        return;
    connection->abort();
    connection->deleteLater();
}

bool IsOwnSocket(const struct stat& socket, const struct stat& folder, uid_t user)
{
    return S_ISSOCK(socket.st_mode) && socket.st_uid == user && S_ISDIR(folder.st_mode) &&
           folder.st_uid == user && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool PeerIsUser(int descriptor, uid_t user)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == user;
}

bool HandToRunningInstance(const QStringList& paths, const QString& socketPath,
                           std::chrono::milliseconds timeout)
{
    QByteArray body;
    QDataStream names(&body, QIODevice::WriteOnly);
    names.setVersion(StreamVersion);
    names << paths;
    if (socketPath.isEmpty() || body.size() > RunningInstance::MostRequestBytes)
        return false;
    // The file is checked before connecting and the process that answers once connected: another
    // user's socket planted at the name, or another user's process behind ours, gets no names.
    if (!IsOwnSocketFile(socketPath))
        return false;
    QLocalSocket socket;
    if (!Connected(socket, socketPath, timeout))
        return false;
    if (!PeerIsUser(int(socket.socketDescriptor()), ::geteuid())) {
        socket.abort();
        return false;
    }
    QDataStream out(&socket);
    out.setVersion(StreamVersion);
    out << RequestMark << quint32(body.size());
    socket.write(body);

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
