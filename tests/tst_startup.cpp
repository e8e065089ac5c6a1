// Starting with names: the window appends them as a drop, and a later start hands its names to
// the window already open, through a local socket private to the user.

#include "engine/list/FileListModel.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "window/MainWindow.h"
#include "window/RunningInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Leaves a socket file as a program that ended without closing its socket does: bound, with
// nobody listening.
bool LeaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Points the runtime folder (XDG_RUNTIME_DIR) at a private temporary folder for the life of the
// object, for this process and the programs it starts.
class RuntimeFolder {
public:
    RuntimeFolder() : m_old(qgetenv("XDG_RUNTIME_DIR"))
    {
        QFile::setPermissions(m_folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder.path()));
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_old); }
    Q_DISABLE_COPY_MOVE(RuntimeFolder)

    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QByteArray m_old;
};

// A listener on a socket in a temporary folder of its own, as a window listens, and the names it
// receives. It listens once listen() is called.
struct Listener {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("s"));
    RunningInstance instance{path};
    QSignalSpy received{&instance, &RunningInstance::pathsReceived};
};

// A window listening on the user's own socket, with a runtime folder and settings of the test's
// own, and a work folder for later starts.
struct ListeningWindow {
    RuntimeFolder runtime;
    IsolatedSettings isolated;
    QTemporaryDir work;
    RunningInstance instance;
    QSignalSpy received{&instance, &RunningInstance::pathsReceived};
};

// The program started as a window (offscreen) in the work folder.
void StartProgram(QProcess& program, const QString& workFolder, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(workFolder);
    program.setStandardInputFile(QProcess::nullDevice());
    program.start(BuiltProgramFolder() + QStringLiteral("/brindlewave"), arguments);
}

// What a later start sends first: the request's mark and the length of the rest in bytes.
QByteArray RequestHead(quint32 length)
{
    QByteArray head;
    QDataStream out(&head, QIODevice::WriteOnly);
    out << quint32(0x42574e32) << length;
    return head;
}

// The whole request of a later start with these names.
QByteArray Request(const QStringList& names)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << names;
    return RequestHead(quint32(body.size())) + body;
}

// The four bytes of a number as QDataStream writes it.
QByteArray Word(quint32 number)
{
    QByteArray word;
    QDataStream(&word, QIODevice::WriteOnly) << number;
    return word;
}

// Clients that connect and then say nothing.
std::vector<std::unique_ptr<QLocalSocket>> IdleClients(const QString& path, int count)
{
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<QLocalSocket>());
        clients.back()->connectToServer(path);
    }
    return clients;
}

int ConnectedCount(const std::vector<std::unique_ptr<QLocalSocket>>& clients)
{
    return int(std::count_if(clients.begin(), clients.end(), [](const auto& client) {
        return client->state() == QLocalSocket::ConnectedState;
    }));
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void windowAppendsNamesAsADrop();

    void pathsReachTheListener();
    void strangersAreTurnedAway();
    void nothingListening();
    void ownSocket_data();
    void ownSocket();
    void peerUserIsRead();
    void sharedFolderGetsNoNames_data();
    void sharedFolderGetsNoNames();
    void staleSocketFileIsReplaced();
    void secondListenerStepsBack();
    void socketIsPrivate();
    void idleConnectionsAreEnded();
    void requestsThatAreCutOff_data();
    void requestsThatAreCutOff();
    void listeningGoesOnWhenDescriptorsRunOut();

    void laterStartHandsItsNamesOver();
    void laterStartSkipsEmptyNames_data();
    void laterStartSkipsEmptyNames();
    void laterStartWhileTheWindowShowsAModalBox();
};

void TestStartup::windowAppendsNamesAsADrop()
{
    IsolatedSettings isolated;
    QTemporaryDir work;
    for (const char* name : {"T/x.mp3", "T/sub/w.mp3", "U/u.mp3"})
        QVERIFY(WriteTestFile(work.filePath(QLatin1String(name))));
    ScriptedDialogs dialogs;
    MainWindow::Environment environment;
    environment.dialogs = &dialogs;
    environment.programFolder = BuiltProgramFolder();
    MainWindow window(environment);
    window.startUp();
    const int samples = window.fileList().count();

    window.addPaths({work.filePath("U/u.mp3"), work.filePath("gone.mp3"), work.filePath("T")});
    QCOMPARE(window.fileList().paths().mid(samples),
             QStringList({work.filePath("U/u.mp3"), work.filePath("T/x.mp3"),
                          work.filePath("T/sub/w.mp3")}));
    QCOMPARE(dialogs.messages(), QStringList());
}

void TestStartup::pathsReachTheListener()
{
    Listener listener;
    QVERIFY2(listener.instance.listen(), qPrintable(listener.instance.errorString()));

    const QStringList first = {"/m/b c.mp3", "/m/-a.mp3", "/m/it's \"q\".mp3", "/m/Folder"};
    QVERIFY(HandToRunningInstance(first, listener.path));
    QVERIFY(HandToRunningInstance({"/m/d.mp3"}, listener.path));
    QTRY_COMPARE(listener.received.count(), 2);
    QCOMPARE(listener.received[0].first().toStringList(), first);
    QCOMPARE(listener.received[1].first().toStringList(), QStringList({"/m/d.mp3"}));
}

void TestStartup::strangersAreTurnedAway()
{
    Listener listener;
    QVERIFY(listener.instance.listen());

    QLocalSocket stranger;
    QSignalSpy disconnected(&stranger, &QLocalSocket::disconnected);
    stranger.connectToServer(listener.path);
    stranger.write("GET / HTTP/1.0\r\n\r\n");
    QVERIFY(disconnected.wait(5000));
    QCOMPARE(listener.received.count(), 0);
    QVERIFY(HandToRunningInstance({"/m/a.mp3"}, listener.path));
}

void TestStartup::nothingListening()
{
    QTemporaryDir folder;
    QVERIFY(!HandToRunningInstance({"/m/a.mp3"}, folder.filePath(QStringLiteral("s"))));
    QVERIFY(!HandToRunningInstance({"/m/a.mp3"}, QString()));
}

void TestStartup::ownSocket_data()
{
    // The socket file and its folder as lstat and stat describe them; "us" is uid 1000.
    QTest::addColumn<uint>("socketMode");
    QTest::addColumn<uint>("socketOwner");
    QTest::addColumn<uint>("folderMode");
    QTest::addColumn<uint>("folderOwner");
    QTest::addColumn<bool>("own");
    // clang-format off
    QTest::newRow("ours, in our private folder") << uint(S_IFSOCK | 0600) << 1000u << uint(S_IFDIR | 0700) << 1000u << true;
    QTest::newRow("ours, in a folder others may read") << uint(S_IFSOCK | 0600) << 1000u << uint(S_IFDIR | 0755) << 1000u << true;
    QTest::newRow("another user's socket") << uint(S_IFSOCK | 0600) << 1001u << uint(S_IFDIR | 0700) << 1000u << false;
    QTest::newRow("root's socket") << uint(S_IFSOCK | 0666) << 0u << uint(S_IFDIR | 0700) << 1000u << false;
    QTest::newRow("in another user's folder") << uint(S_IFSOCK | 0600) << 1000u << uint(S_IFDIR | 0700) << 1001u << false;
    QTest::newRow("in a folder the group may write") << uint(S_IFSOCK | 0600) << 1000u << uint(S_IFDIR | 0770) << 1000u << false;
    QTest::newRow("in a folder anybody may write") << uint(S_IFSOCK | 0600) << 1000u << uint(S_IFDIR | 01777) << 1000u << false;
    QTest::newRow("a link where the socket belongs") << uint(S_IFLNK | 0777) << 1000u << uint(S_IFDIR | 0700) << 1000u << false;
    QTest::newRow("a regular file") << uint(S_IFREG | 0600) << 1000u << uint(S_IFDIR | 0700) << 1000u << false;
    // clang-format on
}

void TestStartup::ownSocket()
{
    QFETCH(uint, socketMode);
    QFETCH(uint, socketOwner);
    QFETCH(uint, folderMode);
    QFETCH(uint, folderOwner);
    QFETCH(bool, own);
    struct stat socket {};
    socket.st_mode = socketMode;
    socket.st_uid = socketOwner;
    struct stat folder {};
    folder.st_mode = folderMode;
    folder.st_uid = folderOwner;
    QCOMPARE(IsOwnSocket(socket, folder, 1000), own);
}

// The user at the other end of a connected local socket is read from the system.
void TestStartup::peerUserIsRead()
{
    int pair[2] = {-1, -1};
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    QVERIFY(PeerIsUser(pair[0], ::geteuid()));
    QVERIFY(!PeerIsUser(pair[0], ::geteuid() + 1));
    ::close(pair[0]);
    ::close(pair[1]);
    // No socket tells of no user.
    int pipe[2] = {-1, -1};
    QCOMPARE(::pipe(pipe), 0);
    QVERIFY(!PeerIsUser(pipe[0], ::geteuid()));
    ::close(pipe[0]);
    ::close(pipe[1]);
}

void TestStartup::sharedFolderGetsNoNames_data()
{
    QTest::addColumn<uint>("folderMode");
    QTest::newRow("the group may write") << 0770u;
    QTest::newRow("anybody may write") << 0777u;
}

// In a folder others may write to, the socket answering at the name may be anybody's: a later
// start hands it nothing, and opens a window of its own.
void TestStartup::sharedFolderGetsNoNames()
{
    QFETCH(uint, folderMode);
    Listener listener;
    QVERIFY(listener.instance.listen());
    const QByteArray folder = QFile::encodeName(listener.folder.path());
    QCOMPARE(::chmod(folder.constData(), folderMode), 0);
    QVERIFY(!HandToRunningInstance({"/m/a.mp3"}, listener.path));
    QCOMPARE(::chmod(folder.constData(), 0700), 0);
    QVERIFY(HandToRunningInstance({"/m/b.mp3"}, listener.path));
    QTRY_COMPARE(listener.received.count(), 1);
    QCOMPARE(listener.received.first().first().toStringList(), QStringList({"/m/b.mp3"}));
}

void TestStartup::staleSocketFileIsReplaced()
{
    Listener listener;
    QVERIFY(LeaveStaleSocket(listener.path));
    QVERIFY(!HandToRunningInstance({"/m/a.mp3"}, listener.path));

    QVERIFY2(listener.instance.listen(), qPrintable(listener.instance.errorString()));
    QVERIFY(HandToRunningInstance({"/m/a.mp3"}, listener.path));
    QTRY_COMPARE(listener.received.count(), 1);
}

// Another window's socket is never taken over: later starts keep reaching that window.
void TestStartup::secondListenerStepsBack()
{
    Listener first;
    QVERIFY(first.instance.listen());

    RunningInstance second(first.path);
    QVERIFY(!second.listen());
    QVERIFY2(second.errorString().contains(first.path), qPrintable(second.errorString()));
    QVERIFY(HandToRunningInstance({"/m/a.mp3"}, first.path));
    QTRY_COMPARE(first.received.count(), 1);
}

void TestStartup::socketIsPrivate()
{
    RuntimeFolder runtime;
    QCOMPARE(InstanceSocketPath(), runtime.path() + QStringLiteral("/brindlewave-instance"));
    RunningInstance instance;
    QVERIFY2(instance.listen(), qPrintable(instance.errorString()));

    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(InstanceSocketPath()).constData(), &status), 0);
    QVERIFY(S_ISSOCK(status.st_mode));
    QCOMPARE(status.st_uid, ::geteuid());
    QCOMPARE(status.st_mode & 077, 0u);
}

// A flood of connections that say nothing holds no more than a few of them at a time and none for
// long, and a later start still reaches the window at once.
void TestStartup::idleConnectionsAreEnded()
{
    Listener listener;
    QVERIFY(listener.instance.listen());

    const auto idle = IdleClients(listener.path, 3 * RunningInstance::MostConnections);
    QTRY_COMPARE(ConnectedCount(idle), RunningInstance::MostConnections);
    QVERIFY(HandToRunningInstance({"/m/a.mp3"}, listener.path, std::chrono::seconds(2)));
    QTRY_COMPARE(listener.received.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ConnectedCount(idle), 0,
                              int(RunningInstance::RequestTimeLimit.count()) + 5000);
}

void TestStartup::requestsThatAreCutOff_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("stream"); // then sent over and over
    const quint32 most = RunningInstance::MostRequestBytes;
    QTest::newRow("a request longer than one may be")
        << RequestHead(most + 2) + Word(1) + Word(most - 6) << QByteArray(64 * 1024, 'a');
    QTest::newRow("more names than its bytes could hold")
        << RequestHead(8) + Word(0xffffffff) + Word(0) << QByteArray();
    QTest::newRow("one endless name")
        << RequestHead(most) + Word(1) + Word(0x7ffffffe) << QByteArray(64 * 1024, 'a');
    QTest::newRow("an endless list of names")
        << RequestHead(most) + Word(200000) << (Word(2) + QByteArray("a\0", 2)).repeated(10000);
    QTest::newRow("a name of an odd number of bytes")
        << RequestHead(11) + Word(1) + Word(3) + "abc" << QByteArray();
    const QByteArray names = Request({"/m/a.mp3"}).mid(8);
    QTest::newRow("more after the names")
        << RequestHead(quint32(names.size() + 1)) + names + "x" << QByteArray();
}

// A request that cannot be whole, or not within the bytes one connection may send, is cut off
// long before the time a connection may last, and the window goes on taking names.
void TestStartup::requestsThatAreCutOff()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, stream);
    Listener listener;
    QVERIFY(listener.instance.listen());

    QLocalSocket client;
    client.connectToServer(listener.path);
    QVERIFY(client.state() == QLocalSocket::ConnectedState);
    qint64 sent = client.write(head);
    const auto sendMore = [&] {
        if (!stream.isEmpty() && client.bytesToWrite() < stream.size())
            sent += client.write(stream);
    };
    connect(&client, &QLocalSocket::bytesWritten, this, sendMore);
    sendMore();
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState,
                              int(RunningInstance::RequestTimeLimit.count() / 2));
    QVERIFY(sent < 2 * RunningInstance::MostRequestBytes);
    QCOMPARE(listener.received.count(), 0);
    QVERIFY(HandToRunningInstance({"/m/a.mp3"}, listener.path));
    QTRY_COMPARE(listener.received.count(), 1);
}

// A window that runs out of descriptors lets connections wait until it has some again; it never
// stops listening, so later starts do not open a second window.
void TestStartup::listeningGoesOnWhenDescriptorsRunOut()
{
    Listener listener;
    QVERIFY(listener.instance.listen());
    QLocalSocket waiting;
    waiting.connectToServer(listener.path);
    QVERIFY(waiting.state() == QLocalSocket::ConnectedState);

    // Every descriptor the limit allows is taken, so the listener cannot take the waiting
    // connection when it tries.
    rlimit limit{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit few{64, limit.rlim_max};
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &few), 0);
    QList<int> taken;
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
        taken.append(fd);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    for (const int fd : taken)
        ::close(fd);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);

    QVERIFY(QFile::exists(listener.path));
    waiting.write(Request({"/m/w.mp3"}));
    QTRY_COMPARE(listener.received.count(), 1);
    QCOMPARE(listener.received.first().first().toStringList(), QStringList{"/m/w.mp3"});
    QVERIFY(HandToRunningInstance({"/m/a.mp3"}, listener.path));
    QTRY_COMPARE(listener.received.count(), 2);
}

// The program, started with names while a window listens, hands them over as absolute paths in
// the order given and ends without opening a window of its own.
void TestStartup::laterStartHandsItsNamesOver()
{
    ListeningWindow window;
    QVERIFY(window.instance.listen());

    QProcess later;
    QSignalSpy finished(&later, &QProcess::finished);
    StartProgram(later, window.work.path(), {"b c.mp3", "/m/Folder", "--", "-a.mp3"});
    // The listener lives in this thread: wait with the event loop running.
    QVERIFY(finished.wait(20000));
    QCOMPARE(later.exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.exitCode(), 0);
    QCOMPARE(window.received.count(), 1);
    QCOMPARE(window.received.first().first().toStringList(),
             QStringList(
                 {window.work.filePath("b c.mp3"), "/m/Folder", window.work.filePath("-a.mp3")}));
}

void TestStartup::laterStartSkipsEmptyNames_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("handed"); // relative to the work folder
    QTest::newRow("an empty name among others")
        << QStringList{"", "b.mp3", "--", ""} << QStringList{"b.mp3"};
    QTest::newRow("only an empty name") << QStringList{""} << QStringList{};
}

// An empty name names nothing: the later start says so and never hands over its working folder;
// with no other name it still hands the window the nothing it has, rather than opening another.
void TestStartup::laterStartSkipsEmptyNames()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, handed);
    ListeningWindow window;
    QVERIFY(window.instance.listen());

    QProcess later;
    QSignalSpy finished(&later, &QProcess::finished);
    StartProgram(later, window.work.path(), arguments);
    QVERIFY(finished.wait(20000));
    QCOMPARE(later.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(later.readAllStandardError());
    QVERIFY2(errors.startsWith("brindlewave: an empty name was skipped.\n"), qPrintable(errors));
    QCOMPARE(window.received.count(), 1);
    QStringList expected;
    for (const QString& name : handed)
        expected.append(window.work.filePath(name));
    QCOMPARE(window.received.first().first().toStringList(), expected);
}

// A window whose start-up shows a modal box (its settings cannot be read) still takes the names
// of a later start at once.
void TestStartup::laterStartWhileTheWindowShowsAModalBox()
{
    RuntimeFolder runtime;
    IsolatedSettings isolated;
    QVERIFY(isolated.fillWithGarbage());
    QTemporaryDir work;

    QProcess window;
    StartProgram(window, work.path(), {});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(InstanceSocketPath()), 20000);

    QProcess later;
    StartProgram(later, work.path(), {"a.mp3"});
    QVERIFY(later.waitForFinished(20000));
    QCOMPARE(later.exitCode(), 0);
    QCOMPARE(window.state(), QProcess::Running);
    window.kill();
    QVERIFY(window.waitForFinished(20000));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
