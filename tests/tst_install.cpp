// The installation: `cmake --install` of this build into a temporary prefix, and the script that
// installs what the build needs.

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

// Reads a desktop entry into key/value pairs by splitting each line at its first '=': "a=b=c"
// gives key "a" and value "b=c". Lines with no '=', or with '=' at position 0, such as blank lines
// and the "[Desktop Entry]" header, are skipped. A repeated key keeps its last value. An
// unreadable file gives an empty map, so every comparison against it fails.
QMap<QString, QString> desktopEntry(const QString& path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return keys;
}

// Writes an executable shell script.
bool writeScript(const QString& path, const QByteArray& body)
{
    // Each step runs only if the one before it succeeded, so a failed open, write or chmod returns
    // false. The write counts the shebang, so any success is above zero. Only the owner's execute
    // bit is added.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\n" + body) > 0 &&
           file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace

// initTestCase installs once into m_prefix, and every later slot except the dependency test
// inspects that same tree. If the install fails, QtTest runs none of them.
class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void programFolder_data();
    void programFolder();
    void launcherLinksToTheProgram();
    void desktopEntryFindsProgramAndIcon();
    void exampleSkinIsNotActive();
    void dependencyInstallWaitsForPackageManager_data();
    void dependencyInstallWaitsForPackageManager();

private:
    QTemporaryDir m_prefix;
    // Paths are relative to the installed program folder: "Samples/x" gives
    // prefix/lib/brindlewave/Samples/x. An empty name gives the folder itself, with its trailing
    // slash.
    QString programPath(const QString& name = {}) const
    {
        return m_prefix.filePath(QStringLiteral("lib/brindlewave/") + name);
    }
};

void TestInstall::initTestCase()
{
    const QString tree = BuildTree();
    // Without a build tree there is nothing to install, and the failure message reports
    // BuiltProgramFolder().
    QVERIFY2(!tree.isEmpty(), qPrintable(BuiltProgramFolder()));
    // The cmake that configured the tree, read from its cache, also runs the install.
    const QString cmake = CMakeCacheValue(tree, QStringLiteral("CMAKE_COMMAND"));
    QVERIFY(!cmake.isEmpty());

    // Naming the (default) component makes cmake write its list of installed files to a file
    // of its own, so the build tree's install_manifest.txt of a real installation stays as it is.
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(cmake,
                  {QStringLiteral("--install"), tree, QStringLiteral("--prefix"), m_prefix.path(),
                   QStringLiteral("--component"), QStringLiteral("Unspecified")});
    // A hang beyond 60 s fails the class. With the channels merged, readAll puts both cmake's
    // output and its errors in the message.
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());
}

// Each row pairs a path inside the installed program folder with the built file it must match. The
// rows are the program, two cursor and icon files, and every file in Samples. An empty Samples
// folder fails here, since the installed samples would otherwise go unchecked.
void TestInstall::programFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("built");

    const QString built = BuiltProgramFolder() + QLatin1Char('/');
    QTest::newRow("program") << QStringLiteral("brindlewave")
                             << built + QStringLiteral("brindlewave");
    for (const char* name : {"HAND-M.CUR", "drag.ico"})
        QTest::newRow(name) << QString::fromLatin1(name) << built + QLatin1String(name);
    const QDir samples(built + QStringLiteral("Samples"));
    const QStringList names = samples.entryList(QDir::Files);
    QVERIFY(!names.isEmpty());
    for (const QString& sample : names)
        QTest::addRow("sample %s", qPrintable(sample))
            << QStringLiteral("Samples/") + sample << samples.filePath(sample);
}

void TestInstall::programFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, built);
    const QFileInfo installed(programPath(name));
    QVERIFY2(installed.isFile(), qPrintable(installed.filePath()));
    // The program is checked only for its execute bit; each other file must have the same size as
    // its built copy.
    if (name == QLatin1String("brindlewave"))
        QVERIFY(installed.isExecutable());
    else
        QCOMPARE(installed.size(), QFileInfo(built).size());
}

void TestInstall::launcherLinksToTheProgram()
{
    const QFileInfo launcher(m_prefix.filePath(QStringLiteral("bin/brindlewave")));
    QVERIFY(launcher.isSymLink());
    // A relative link keeps working when the installed tree is moved as a whole.
    char target[4096] = {};
    // readlink writes no terminating zero. The buffer is zeroed and one byte is held back, so
    // target is always a terminated string. A result of zero or less means the link could not be
    // read.
    QVERIFY(::readlink(QFile::encodeName(launcher.filePath()).constData(), target,
                       sizeof target - 1) > 0);
    QVERIFY2(QDir::isRelativePath(QFile::decodeName(target)), target);
    // Resolving both paths checks that the link lands on the installed program, not merely that it
    // resolves somewhere.
    QCOMPARE(launcher.canonicalFilePath(),
             QFileInfo(programPath(QStringLiteral("brindlewave"))).canonicalFilePath());
}

void TestInstall::desktopEntryFindsProgramAndIcon()
{
    const QMap<QString, QString> entry =
        desktopEntry(m_prefix.filePath(QStringLiteral("share/applications/brindlewave.desktop")));
    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Brindlewave"));
    // Exec names the launcher in bin and hands it the files opened with the program, which
    // file managers offer for MP3 files; Icon is the installed icon's theme name.
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("brindlewave %F"));
    // MimeType is a ';'-separated list. A trailing ';' only adds an empty item, which contains()
    // ignores.
    QVERIFY(entry.value(QStringLiteral("MimeType"))
                .split(QLatin1Char(';'))
                .contains(QStringLiteral("audio/mpeg")));
    QVERIFY(QFileInfo::exists(m_prefix.filePath(QStringLiteral("bin/brindlewave"))));
    QCOMPARE(entry.value(QStringLiteral("Icon")), QStringLiteral("brindlewave"));
    // Each hicolor size folder must hold a PNG of exactly that pixel size. A missing file loads as
    // a null image and fails the comparison.
    for (int size : {32, 48, 128, 256}) {
        const QString icon = m_prefix.filePath(
            QStringLiteral("share/icons/hicolor/%1x%1/apps/brindlewave.png").arg(size));
        QCOMPARE(QImage(icon).size(), QSize(size, size));
    }
}

void TestInstall::exampleSkinIsNotActive()
{
    QVERIFY(!QFileInfo::exists(programPath(QStringLiteral("x/o.cjs"))));
    QVERIFY(
        QFileInfo(m_prefix.filePath(QStringLiteral("share/brindlewave/skins/slate.cjs"))).isFile());
}

// The rows show that a run that takes the lock at once calls apt-get twice, and that each lock
// refusal adds one more call: 0 refusals give 2 calls, 2 give 4. Any other failure stops after its
// single call, and the script returns apt-get's exit code 100.
void TestInstall::dependencyInstallWaitsForPackageManager_data()
{
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<int>("refusals");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("calls");

    const QByteArray locked =
        "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 1 (apt-get)";
    QTest::newRow("lock held for a while") << locked << 2 << 0 << 4;
    QTest::newRow("lock taken at once") << locked << 0 << 0 << 2;
    QTest::newRow("other failure") << QByteArray("E: Unable to locate package x") << 1 << 100 << 1;
}

void TestInstall::dependencyInstallWaitsForPackageManager()
{
    QFETCH(QByteArray, refusal);
    QFETCH(int, refusals);
    QFETCH(int, exitCode);
    QFETCH(int, calls);

    // Stand-ins for the package tools: every package is missing, and apt-get refuses the first
    // calls as apt does while another program holds its lock.
    QTemporaryDir bin;
    // Every apt-get call appends its arguments to this log, one line per call.
    const QByteArray callLog = QFile::encodeName(bin.filePath(QStringLiteral("calls")));
    // dpkg-query failing makes every package read as missing. The sleep stub returns at once, so
    // retries cost no time, and sudo simply runs its command.
    QVERIFY(writeScript(bin.filePath(QStringLiteral("dpkg-query")), "exit 1\n"));
    QVERIFY(writeScript(bin.filePath(QStringLiteral("sleep")), "exit 0\n"));
    QVERIFY(writeScript(bin.filePath(QStringLiteral("sudo")), "exec \"$@\"\n"));
    // clang-format off
    QByteArray aptGet = "echo \"$*\" >> 'CALLS'\n"
                        "if [ \"$(wc -l < 'CALLS')\" -le REFUSALS ]; then echo 'REFUSAL' >&2; exit 100; fi\n";
    // clang-format on
    aptGet.replace("CALLS", callLog)
        .replace("REFUSALS", QByteArray::number(refusals))
        .replace("REFUSAL", refusal);
    // Call N is refused while N is at most refusals. "REFUSALS" is replaced before "REFUSAL",
    // because the shorter placeholder is a prefix of the longer one.
    QVERIFY(writeScript(bin.filePath(QStringLiteral("apt-get")), aptGet));

    const QString source = CMakeCacheValue(BuildTree(), QStringLiteral("Brindlewave_SOURCE_DIR"));
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Putting the stub folder first in PATH makes the script find the stubs before the real tools.
    environment.insert(QStringLiteral("PATH"),
                       bin.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    install.setProcessEnvironment(environment);
    install.start(QStringLiteral("bash"), {source + QStringLiteral("/scripts/install-deps.sh")});
    QVERIFY(install.waitForFinished(60000));
    const QString output = QString::fromUtf8(install.readAll());
    QVERIFY2(install.exitCode() == exitCode, qPrintable(output));

    QFile log(QFile::decodeName(callLog));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Trimming drops the final newline, so the split gives one item per logged call.
    const QList<QByteArray> made = log.readAll().trimmed().split('\n');
    QCOMPARE(made.size(), calls);
    for (const QByteArray& call : made)
        QVERIFY2(call.contains("DPkg::Lock::Timeout="), call.constData());
    // The user is told why nothing seems to happen.
    QCOMPARE(output.contains(QStringLiteral("waiting")), refusals > 0 && exitCode == 0);
}

// QTEST_MAIN supplies main(). The Q_OBJECT class is declared in this .cpp, so its moc output is
// included right after it.
QTEST_MAIN(TestInstall)
#include "tst_install.moc"
