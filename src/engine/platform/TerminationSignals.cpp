#include "engine/platform/TerminationSignals.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QtGlobal>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> Handled = {SIGTERM, SIGINT, SIGHUP};

// The handler writes to [1]; the notifier reads [0].
int sockets[2] = {-1, -1};
std::array<struct sigaction, Handled.size()> replaced{};

void onTerminationSignal(int number)
{
    const int savedErrno = errno;
    const char byte = char(number);
    // Only a full socket refuses the byte, and it holds requests enough already.
    [[maybe_unused]] const ssize_t written = ::write(sockets[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    Q_ASSERT(sockets[0] < 0);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets) != 0) {
        sockets[0] = sockets[1] = -1;
        qWarning("The program cannot watch for termination signals: %s", std::strerror(errno));
        return;
    }
    m_notifier = new QSocketNotifier(sockets[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < Handled.size(); ++i) {
        ::sigaction(Handled[i], nullptr, &replaced[i]);
        // A program started to outlive its terminal (nohup) goes on ignoring the hang-up.
        if (Handled[i] == SIGHUP && replaced[i].sa_handler == SIG_IGN)
            continue;
        ::sigaction(Handled[i], &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < Handled.size(); ++i)
        ::sigaction(Handled[i], &replaced[i], nullptr);
    delete m_notifier;
    for (int& socket : sockets) {
        ::close(socket);
        socket = -1;
    }
}

// Everything waiting is read before anything is emitted, and a receiver may end this object.
void TerminationSignals::readPending()
{
    QList<int> numbers;
    char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(sockets[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            numbers.append(bytes[i]);
    }
    const QPointer<TerminationSignals> alive(this);
    for (int number : numbers) {
        if (!alive)
            return;
        emit terminationRequested(number);
    }
}
