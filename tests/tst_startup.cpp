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

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void windowAppendsNamesAsADrop();

    void pathsReachTheListener();
    void strangersAreTurnedAway();
    void nothingListening();
    void staleSocketFileIsReplaced();
    void secondListenerStepsBack();
    void socketIsPrivate();

    void laterStartHandsItsNamesOver();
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
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("s"));
    RunningInstance instance(socket);
    QVERIFY2(instance.listen(), qPrintable(instance.errorString()));
    QSignalSpy received(&instance, &RunningInstance::pathsReceived);

    const QStringList first = {"/m/b c.mp3", "/m/-a.mp3", "/m/it's \"q\".mp3", "/m/Folder"};
    QVERIFY(HandToRunningInstance(first, socket));
    QVERIFY(HandToRunningInstance({"/m/d.mp3"}, socket));
    QTRY_COMPARE(received.count(), 2);
    QCOMPARE(received[0].first().toStringList(), first);
    QCOMPARE(received[1].first().toStringList(), QStringList({"/m/d.mp3"}));
}

void TestStartup::strangersAreTurnedAway()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("s"));
    RunningInstance instance(path);
    QVERIFY(instance.listen());
    QSignalSpy received(&instance, &RunningInstance::pathsReceived);

    QLocalSocket stranger;
    QSignalSpy disconnected(&stranger, &QLocalSocket::disconnected);
    stranger.connectToServer(path);
    stranger.write("GET / HTTP/1.0\r\n\r\n");
    QVERIFY(disconnected.wait(5000));
    QCOMPARE(received.count(), 0);
    QVERIFY(HandToRunningInstance({"/m/a.mp3"}, path));
}

void TestStartup::nothingListening()
{
    QTemporaryDir folder;
    QVERIFY(!HandToRunningInstance({"/m/a.mp3"}, folder.filePath(QStringLiteral("s"))));
    QVERIFY(!HandToRunningInstance({"/m/a.mp3"}, QString()));
}

void TestStartup::staleSocketFileIsReplaced()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("s"));
    QVERIFY(LeaveStaleSocket(path));
    QVERIFY(!HandToRunningInstance({"/m/a.mp3"}, path));

    RunningInstance instance(path);
    QVERIFY2(instance.listen(), qPrintable(instance.errorString()));
    QSignalSpy received(&instance, &RunningInstance::pathsReceived);
    QVERIFY(HandToRunningInstance({"/m/a.mp3"}, path));
    QTRY_COMPARE(received.count(), 1);
}

// Another window's socket is never taken over: later starts keep reaching that window.
void TestStartup::secondListenerStepsBack()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("s"));
    RunningInstance first(path);
    QVERIFY(first.listen());
    QSignalSpy received(&first, &RunningInstance::pathsReceived);

    RunningInstance second(path);
    QVERIFY(!second.listen());
    QVERIFY2(second.errorString().contains(path), qPrintable(second.errorString()));
    QVERIFY(HandToRunningInstance({"/m/a.mp3"}, path));
    QTRY_COMPARE(received.count(), 1);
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

// The program, started with names while a window listens, hands them over as absolute paths in
// the order given and ends without opening a window of its own.
void TestStartup::laterStartHandsItsNamesOver()
{
    RuntimeFolder runtime;
    IsolatedSettings isolated;
    QTemporaryDir work;
    RunningInstance instance;
    QVERIFY(instance.listen());
    QSignalSpy received(&instance, &RunningInstance::pathsReceived);

    QProcess later;
    QSignalSpy finished(&later, &QProcess::finished);
    StartProgram(later, work.path(), {"b c.mp3", "/m/Folder", "--", "-a.mp3"});
    // The listener lives in this thread: wait with the event loop running.
    QVERIFY(finished.wait(20000));
    QCOMPARE(later.exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.exitCode(), 0);
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.first().first().toStringList(),
             QStringList({work.filePath("b c.mp3"), "/m/Folder", work.filePath("-a.mp3")}));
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
