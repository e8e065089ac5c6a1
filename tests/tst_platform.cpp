// Path texts, file tests, file operations and the folder listing.

#include "engine/platform/FileNames.h"
#include "engine/platform/FileOperations.h"
#include "engine/platform/FileTests.h"
#include "engine/platform/FolderListing.h"
#include "engine/platform/Paths.h"
#include "engine/platform/RunTimeError.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name "bad" followed by a byte that is no UTF-8, and the name it would turn into had that
// byte been decoded as the replacement character.
const QByteArray UndecodableName = "bad\xff.mp3";
const QByteArray ReplacedName = "bad\xef\xbf\xbd.mp3";

// Joins the folder's encoded bytes to the name's raw bytes, so the name reaches the file system
// without ever being decoded into a QString and back.
QByteArray rawPath(const QString& folder, const QByteArray& name)
{
    return QFile::encodeName(folder) + '/' + name;
}

// Creates a file by its bytes, as Qt's own file functions cannot name it, nor remove it.
bool makeRawFile(const QString& folder, const QByteArray& name)
{
    // O_CREAT without O_TRUNC or O_EXCL opens an existing file and keeps it, with mode 0644 for a
    // new one; close is reached only when open succeeded, and the result is true only if both
    // calls succeed.
    const int fd = ::open(rawPath(folder, name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

// Leaves only the three read bits, so no one may write the file; KillFile must still remove such
// files, and the file tests expect them to be reported apart from plain ones.
void makeReadOnly(const QString& path)
{
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

} // namespace

// The entries made in m_entries serve every row of fileTests, and the one file Qt cannot remove is
// unlinked by cleanupTestCase.
class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase();

    void collapseBackslashes_data();
    void collapseBackslashes();
    void folderAndFileNameParts_data();
    void folderAndFileNameParts();
    void removeExtension_data();
    void removeExtension();

    void fileNames_data();
    void fileNames();
    void fileTests_data();
    void fileTests();
    void unreadableFileIsNotOnDisk();

    void killFile();
    void failedKillKeepsTheMode_data();
    void failedKillKeepsTheMode();

    void filesInFolder_data();
    void filesInFolder();
    void filesInFolderIgnoresTrailingSeparatorAndGrows();
    void filesInFolderListsEveryName();
    void filesInFolderErrors_data();
    void filesInFolderErrors();

private:
    // Shared folder, made once for the whole test object; it holds the fixed set of entries
    // fileTests_data creates and is removed when the object is destroyed.
    QTemporaryDir m_entries;
};

// Runs once after the last test and removes the undecodable name by its bytes, before
// QTemporaryDir removes the rest of the folder through Qt.
void TestPlatform::cleanupTestCase()
{
    ::unlink(rawPath(m_entries.path(), UndecodableName).constData());
}

// With a backslash, a leading run of one or four becomes exactly two, while inside the path two
// become one and three become two, e.g. C:\M\\\a.mp3 gives C:\M\\a.mp3.
void TestPlatform::collapseBackslashes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("expected");
    const QChar back('\\');
    const QChar slash('/');
    QTest::newRow("share keeps its two leading")
        << R"(\\srv\\share\a.mp3)" << back << R"(\\srv\share\a.mp3)";
    QTest::newRow("doubled inside a drive path") << R"(C:\M\\a.mp3)" << back << R"(C:\M\a.mp3)";
    QTest::newRow("one leading becomes two") << R"(\M\a.mp3)" << back << R"(\\M\a.mp3)";
    QTest::newRow("four leading become two") << R"(\\\\srv\a.mp3)" << back << R"(\\srv\a.mp3)";
    QTest::newRow("three in a row become two") << R"(C:\M\\\a.mp3)" << back << R"(C:\M\\a.mp3)";
    QTest::newRow("clean path unchanged") << R"(C:\M\a.mp3)" << back << R"(C:\M\a.mp3)";
    QTest::newRow("root joined to a name") << R"(D:\\a.mp3)" << back << R"(D:\a.mp3)";
    // With a slash, a leading run becomes a single separator, unlike the backslash rows where it
    // becomes two.
    QTest::newRow("posix leading run becomes one") << "//srv//a.mp3" << slash << "/srv/a.mp3";
    QTest::newRow("posix root joined") << "//a.mp3" << slash << "/a.mp3";
    QTest::newRow("posix clean") << "/home/u/a b.mp3" << slash << "/home/u/a b.mp3";
    QTest::newRow("posix three become two") << "/m///a.mp3" << slash << "/m//a.mp3";
    QTest::newRow("empty") << "" << slash << "";
}

void TestPlatform::collapseBackslashes()
{
    QFETCH(QString, path);
    QFETCH(QChar, separator);
    QFETCH(QString, expected);
    QCOMPARE(CollapseBackslashes(path, separator), expected);
}

// The folder part keeps its trailing separator, so folder plus name rebuilds the path in every
// row; a bare name gives an empty folder, and a trailing separator gives an empty name.
void TestPlatform::folderAndFileNameParts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    // clang-format off
    const QChar back('\\');
    QTest::newRow("drive path") << R"(C:\M\a.mp3)" << back << R"(C:\M\)" << "a.mp3";
    QTest::newRow("bare name") << "a.mp3" << back << "" << "a.mp3";
    QTest::newRow("trailing separator") << R"(C:\M\)" << back << R"(C:\M\)" << "";
    QTest::newRow("share") << R"(\\srv\share\a.mp3)" << back << R"(\\srv\share\)" << "a.mp3";
    QTest::newRow("posix") << "/home/u/a.b.mp3" << QChar('/') << "/home/u/" << "a.b.mp3";
    QTest::newRow("posix root file") << "/a.mp3" << QChar('/') << "/" << "a.mp3";
    // clang-format on
}

void TestPlatform::folderAndFileNameParts()
{
    QFETCH(QString, path);
    QFETCH(QChar, separator);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(GetFolderPart(path, separator), folder);
    QCOMPARE(GetFileNamePart(path, separator), name);
}

// The cut is made at the last dot without regard to separators, so C:\x.y\file loses .y\file; a
// dot only at the first position keeps the whole name, a trailing dot alone is removed, and case
// plays no part.
void TestPlatform::removeExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("two dots") << "a.b.mp3" << "a.b";
    QTest::newRow("dot first only") << ".mp3" << ".mp3";
    QTest::newRow("no dot") << "abc" << "abc";
    QTest::newRow("trailing dot") << "abc." << "abc";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("dot in a folder name") << R"(C:\x.y\file)"
                                          << R"(C:\x)";
    QTest::newRow("upper-case extension") << "A.MP3" << "A";
    // clang-format on
}

void TestPlatform::removeExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(RemoveExtension(name), expected);
}

// roundTrips says whether EncodeFileName gives back the exact bytes; every row marked false
// expects an empty QByteArray from it instead.
void TestPlatform::fileNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("roundTrips");
    // Maps a byte b to the code unit 0xDC00 + b, e.g. 0xff to 0xDCFF, a lone low surrogate that no
    // valid UTF-8 decodes to, so such a text cannot equal another file's decoded name.
    const auto standIn = [](int byte) { return QChar(char16_t(0xDC00 + byte)); };
    QTest::newRow("plain") << QByteArray("a b.mp3") << "a b.mp3" << true;
    QTest::newRow("letters beyond ASCII") << QByteArray("Caf\xc3\xa9") << "Café" << true;
    QTest::newRow("wildcards and controls")
        << QByteArray("?*[\t\n\x7f\xc2\x85") << "?*[\t\n\x7f\u0085" << true;
    QTest::newRow("the replacement character itself") << ReplacedName << "bad\ufffd.mp3" << true;
    QTest::newRow("a byte that is no UTF-8")
        << UndecodableName << QStringLiteral("bad") + standIn(0xff) + QStringLiteral(".mp3")
        << false;
    QTest::newRow("an overlong slash")
        << QByteArray("\xc0\xaf") << QString(standIn(0xc0)) + standIn(0xaf) << false;
    QTest::newRow("a cut sequence before a letter")
        << QByteArray("\xe2\x82x") << QString(standIn(0xe2)) + standIn(0x82) + "x" << false;
    QTest::newRow("a surrogate spelt in UTF-8")
        << QByteArray("\xed\xa0\x80") << QString(standIn(0xed)) + standIn(0xa0) + standIn(0x80)
        << false;
}

// A name that is no UTF-8 gets a text of its own, which never spells another name.
void TestPlatform::fileNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QFETCH(bool, roundTrips);
    QCOMPARE(DecodeFileName(name), text);
    QCOMPARE(NameRoundTrips(text), roundTrips);
    QCOMPARE(EncodeFileName(text), roundTrips ? name : QByteArray());
}

void TestPlatform::fileTests_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("onDisk");
    QTest::addColumn<int>("folderAnswer"); // -1: no answer, 0: false, 1: true
    QTest::addColumn<int>("attributes");   // -1: no answer
    QTest::addColumn<QString>("kind");     // what NonRegularKind says

    const QString dir = m_entries.path();
    // Entries are made only when file.mp3 is missing from the shared folder, so a second call of
    // this data function does not make them again, where links and the pipe would find their names
    // taken.
    if (!QFile::exists(dir + "/file.mp3")) {
        QVERIFY(WriteTestFile(dir + "/file.mp3"));
        QVERIFY(WriteTestFile(dir + "/.hidden.mp3"));
        QVERIFY(WriteTestFile(dir + "/readonly.mp3"));
        makeReadOnly(dir + "/readonly.mp3");
        QVERIFY(WriteTestFile(dir + "/.hidden-readonly.mp3"));
        makeReadOnly(dir + "/.hidden-readonly.mp3");
        QDir(dir).mkdir("folder");
        QDir(dir).mkdir(".hidden-folder");
        // The link rows show that FileExists follows links: the one to a folder counts as existing
        // and as a folder, while the dangling one counts as missing yet still has an attribute
        // word.
        QFile::link(dir + "/folder", dir + "/link-to-folder");
        QFile::link(dir + "/file.mp3", dir + "/link-to-file");
        QFile::link(dir + "/gone", dir + "/dangling");
        ::mkfifo(QFile::encodeName(dir + "/pipe").constData(), 0600);
        QFile::link("/dev/zero", dir + "/link-to-device");
        QVERIFY(makeRawFile(dir, UndecodableName));
        QVERIFY(makeRawFile(dir, ReplacedName));
    }
    // onDisk is true only for regular files, links to them included; folders, the pipe, the device
    // link and the dangling link are all false, and kind is empty only for entries that are no
    // folder, pipe or device.
    QTest::newRow("regular file") << dir + "/file.mp3" << true << true << 0 << 32 << QString("");
    QTest::newRow("hidden file") << dir + "/.hidden.mp3" << true << true << 0 << 34 << QString("");
    QTest::newRow("read-only file")
        << dir + "/readonly.mp3" << true << true << 0 << 33 << QString("");
    QTest::newRow("hidden read-only file")
        << dir + "/.hidden-readonly.mp3" << true << true << 0 << 35 << QString("");
    QTest::newRow("folder") << dir + "/folder" << true << false << 1 << 16 << QString("a folder");
    QTest::newRow("hidden folder")
        << dir + "/.hidden-folder" << true << false << 1 << 18 << QString("a folder");
    QTest::newRow("link to folder")
        << dir + "/link-to-folder" << true << false << 1 << 1040 << QString("a folder");
    QTest::newRow("link to file") << dir + "/link-to-file" << true << true << 0 << 1056
                                  << QString("");
    QTest::newRow("dangling link")
        << dir + "/dangling" << false << false << -1 << 1024 << QString("");
    QTest::newRow("named pipe") << dir + "/pipe" << true << false << 0 << 0
                                << QString("a named pipe");
    QTest::newRow("missing") << dir + "/missing.mp3" << false << false << -1 << -1 << QString("");
    QTest::newRow("link to a device")
        << dir + "/link-to-device" << true << false << 0 << 1024 << QString("a device");
    QTest::newRow("name with a byte that is no UTF-8")
        << dir + "/" + DecodeFileName(UndecodableName) << false << false << -1 << -1 << QString();
    QTest::newRow("empty path") << QString() << false << false << -1 << -1 << QString("");
}
void TestPlatform::fileTests()
{
    QFETCH(QString, entry);
    QFETCH(bool, exists);
    QFETCH(bool, onDisk);
    QFETCH(int, folderAnswer);
    QFETCH(int, attributes);
    QFETCH(QString, kind);

    QCOMPARE(FileExists(entry), exists);
    QCOMPARE(FileExistsOnDisk(entry), onDisk);
    const std::optional<bool> folder = FolderExists(entry);
    // Turns the std::optional<bool> into -1, 0 or 1 so one int column covers all three outcomes.
    QCOMPARE(folder ? int(*folder) : -1, folderAnswer);
    QCOMPARE(FileAttributeWord(entry).value_or(-1), attributes);
    QCOMPARE(NonRegularKind(entry), kind);
}

// A file with only the owner's write bit still exists, yet FileExistsOnDisk says no, so it needs
// the file to be readable; root is skipped as it reads any file.
void TestPlatform::unreadableFileIsNotOnDisk()
{
    if (::geteuid() == 0)
        QSKIP("permissions are not enforced for root");
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.mp3");
    QVERIFY(WriteTestFile(path));
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    QVERIFY(FileExists(path));
    QVERIFY(!FileExistsOnDisk(path));
}

// KillFile on a missing path and on an empty QString must return without throwing, and it removes
// a read-only file as well as a plain one.
void TestPlatform::killFile()
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.mp3");
    const QString readOnly = dir.filePath("readonly.mp3");
    QVERIFY(WriteTestFile(plain));
    QVERIFY(WriteTestFile(readOnly));
    makeReadOnly(readOnly);

    KillFile(dir.filePath("missing.mp3"));
    KillFile(QString());
    KillFile(plain);
    KillFile(readOnly);
    QVERIFY(!QFile::exists(plain));
    QVERIFY(!QFile::exists(readOnly));

    // A folder is not a file: it stays.
    QDir(dir.path()).mkdir("keep");
    KillFile(dir.filePath("keep"));
    QVERIFY(QFileInfo(dir.filePath("keep")).isDir());
}

// In both rows the folder gets mode 0555 and the file 0444, so removal fails; a failed KillFile
// must leave the entry in place with its mode unchanged.
void TestPlatform::failedKillKeepsTheMode_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("read-only file in a locked folder") << "locked/readonly.mp3";
    QTest::newRow("read-only folder") << "locked";
}

void TestPlatform::failedKillKeepsTheMode()
{
    QFETCH(QString, entry);
    if (::geteuid() == 0)
        QSKIP("permissions are not enforced for root");
    QTemporaryDir dir;
    const QString locked = dir.filePath("locked");
    const QString path = dir.filePath(entry);
    QVERIFY(WriteTestFile(locked + "/readonly.mp3"));
    QCOMPARE(::chmod(QFile::encodeName(locked + "/readonly.mp3").constData(), 0444), 0);
    QCOMPARE(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    // lstat does not follow links, and the mode is taken before KillFile so it can be compared
    // afterwards.
    struct stat before {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &before), 0);

    KillFile(path);
    struct stat after {};
    const int found = ::lstat(QFile::encodeName(path).constData(), &after);
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    QCOMPARE(found, 0);
    QCOMPARE(after.st_mode, before.st_mode);
}

void TestPlatform::filesInFolder_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("mp3 without regard to case")
        << "*.mp3" << QStringList{".hidden.mp3", "a.mp3", "B.MP3", "c d.Mp3"};
    QTest::newRow("every file") << "*.*" << QStringList{".hidden.mp3", "a.mp3",   "a.mp3.txt",
                                                        "B.MP3",       "c d.Mp3", "noext"};
    QTest::newRow("txt") << "*.txt" << QStringList{"a.mp3.txt"};
    QTest::newRow("question mark") << "?.mp3" << QStringList{"a.mp3", "B.MP3"};
    QTest::newRow("bracket is no wildcard") << "*.[m]p3" << QStringList{};
    QTest::newRow("nothing matches") << "*.wav" << QStringList{};
}

void TestPlatform::filesInFolder()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    for (const char* name : {"a.mp3", "B.MP3", "c d.Mp3", "a.mp3.txt", ".hidden.mp3", "noext"})
        QVERIFY(WriteTestFile(dir.filePath(name)));
    QDir(dir.path()).mkdir("folder.mp3");
    QCOMPARE(GetFilesInFolder(dir.path(), pattern), expected);
}

// With and without a trailing separator the lists must be equal; zero-padded numbers make name
// order equal number order, so the first is 000 and the last 249.
void TestPlatform::filesInFolderIgnoresTrailingSeparatorAndGrows()
{
    QTemporaryDir dir;
    for (int i = 0; i < 250; ++i)
        QVERIFY(WriteTestFile(
            dir.filePath(QStringLiteral("track %1.mp3").arg(i, 3, 10, QLatin1Char('0')))));
    const QStringList without = GetFilesInFolder(dir.path(), "*.mp3");
    const QStringList with = GetFilesInFolder(dir.path() + "/", "*.mp3");
    QCOMPARE(without.size(), 250);
    QCOMPARE(with, without);
    QCOMPARE(without.first(), QStringLiteral("track 000.mp3"));
    QCOMPARE(without.last(), QStringLiteral("track 249.mp3"));
}

// Names are never patterns, and a name that is no UTF-8 is listed with its stand-ins rather than
// left out.
void TestPlatform::filesInFolderListsEveryName()
{
    QTemporaryDir dir;
    const QStringList odd = {"a?.mp3",
                             "*.mp3",
                             "[x].mp3",
                             "t\tb.mp3",
                             "n\nl.mp3",
                             "d\x7f.mp3",
                             QStringLiteral("c1\u0085.mp3")};
    for (const QString& name : odd)
        QVERIFY(WriteTestFile(dir.filePath(name)));
    QVERIFY(makeRawFile(dir.path(), UndecodableName));
    // The pipe matches *.mp3 but is left out of the listing, since expected holds only regular
    // files.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.mp3")).constData(), 0600), 0);

    QStringList expected = odd + QStringList{DecodeFileName(UndecodableName)};
    SortNamesLikeFileSystem(expected);
    const QStringList listed = GetFilesInFolder(dir.path(), "*.mp3");
    ::unlink(rawPath(dir.path(), UndecodableName).constData());
    QCOMPARE(listed, expected);
}

// A mode of 0 removes all access, while 0300 keeps write and search but not read; a path naming a
// file is reported as PathNotFound, as a missing one is.
void TestPlatform::filesInFolderErrors_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("mode"); // -1: left as made
    QTest::addColumn<int>("number");
    QTest::newRow("missing") << "missing" << -1 << int(FolderListingError::PathNotFound);
    QTest::newRow("a file") << "file.mp3" << -1 << int(FolderListingError::PathNotFound);
    QTest::newRow("no access") << "closed" << 0 << int(FolderListingError::PermissionDenied);
    QTest::newRow("may be entered, not listed")
        << "closed" << 0300 << int(FolderListingError::PermissionDenied);
}

void TestPlatform::filesInFolderErrors()
{
    QFETCH(QString, folder);
    QFETCH(int, mode);
    QFETCH(int, number);
    if (mode >= 0 && ::geteuid() == 0)
        QSKIP("permissions are not enforced for root");
    QTemporaryDir dir;
    QVERIFY(WriteTestFile(dir.filePath("file.mp3")));
    QVERIFY(WriteTestFile(dir.filePath("closed/a.mp3")));
    const QString path = dir.filePath(folder);
    if (mode >= 0)
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

    // Stays 0 when nothing is thrown, which matches no row, so a listing that succeeds fails the
    // test.
    int thrown = 0;
    QString description;
    try {
        GetFilesInFolder(path, "*.*");
    } catch (const FolderListingError& error) {
        thrown = error.number();
        description = error.description();
    }
    ::chmod(QFile::encodeName(dir.filePath("closed")).constData(), 0755);
    QCOMPARE(thrown, number);
    // The error's description must name the full path of the folder it failed on.
    QVERIFY2(description.contains(path), qPrintable(description));
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
