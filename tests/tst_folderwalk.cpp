// Adding whole folder trees ("Add All MP3 File(s) In Folder") and dropping files and folders
// onto the list.

#include "dialogs/ErrorBox.h"
#include "engine/list/FileListModel.h"
#include "engine/list/FolderWalk.h"
#include "engine/platform/FolderListing.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "window/MainWindow.h"
#include "window/list/FolderPicking.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the entries below root: a name ending in "/" is a folder, any other a file.
void make(const QString& root, const QStringList& entries)
{
    // Each entry is made below root in the order given; a folder entry goes through mkpath, which
    // also makes any missing parents, so "a/b/" needs no separate "a/".
    for (const QString& entry : entries) {
        if (entry.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(root + QLatin1Char('/') + entry));
        else
            QVERIFY(WriteTestFile(root + QLatin1Char('/') + entry));
    }
}

// The target is stored exactly as given, so a relative target such as ".." or "loopB" is resolved
// against the folder holding the link, not against the working folder; the failure message names
// the link's path.
void link(const QString& target, const QString& path)
{
    QVERIFY2(
        ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0,
        qPrintable(path));
}

// A folder and a file whose names are no valid UTF-8 ("bad" and a byte 0xff; the file has ".mp3"
// after it), the folder holding x.mp3; Qt's own removal cannot name them.
class UndecodableNames {
public:
    // The paths are built as raw bytes so the 0xff byte reaches the file system unchanged; members
    // start in declaration order, so m_path is ready when m_inner and m_file are derived from it.
    explicit UndecodableNames(const QString& root)
        : m_path(QFile::encodeName(root) + "/bad\xff"), m_inner(m_path + "/x.mp3"),
          m_file(m_path + ".mp3")
    {
        QCOMPARE(::mkdir(m_path.constData(), 0755), 0);
        // An empty file is made and closed at once; a failed open gives -1, and closing -1 fails
        // too, so the comparison with 0 also catches the open.
        for (const QByteArray& file : {m_inner, m_file})
            QCOMPARE(::close(::open(file.constData(), O_CREAT | O_WRONLY, 0644)), 0);
    }
    // The two files go first because rmdir only removes an empty folder; results are ignored, so a
    // name already gone does no harm.
    ~UndecodableNames()
    {
        ::unlink(m_inner.constData());
        ::unlink(m_file.constData());
        ::rmdir(m_path.constData());
    }
    // A copy would unlink and remove the same names a second time when it is destroyed.
    Q_DISABLE_COPY_MOVE(UndecodableNames)

private:
    // Byte path of the folder; m_inner is x.mp3 inside it, m_file is its sibling named like the
    // folder plus ".mp3".
    QByteArray m_path;
    QByteArray m_inner;
    QByteArray m_file;
};

// How the program spells the name "bad" and the byte 0xff: with a stand-in for the byte.
const QString UndecodableText = QStringLiteral("bad") + QChar(char16_t(0xdcff));

// Takes away permissions for one test and gives them back, so the temporary folder can go.
class Permissions {
public:
    // Every changed path gets 0755 whatever its mode was before, which is enough for the temporary
    // folder to be removed. Since set prepends, the newest change is undone first, so a folder
    // closed after something inside it is reopened before that inner path has to be reached.
    ~Permissions()
    {
        for (const QByteArray& path : m_changed)
            ::chmod(path.constData(), 0755);
    }
    // The path is recorded before chmod, so even a path whose chmod fails is restored at the end;
    // first() is the entry just prepended.
    void set(const QString& path, mode_t mode)
    {
        m_changed.prepend(QFile::encodeName(path));
        QCOMPARE(::chmod(m_changed.first().constData(), mode), 0);
    }

private:
    // Byte paths, newest first.
    QList<QByteArray> m_changed;
};

// Removes a chain of folders named name, each holding f.mp3, through descriptors: its paths
// are too long to be named whole.
void removeChain(int parent, const QByteArray& name)
{
    // Each level is opened relative to its parent's descriptor, so no long path is ever built. At
    // the chain's end openat fails, the recursion stops, and the final unlinkat of a missing name
    // just fails unnoticed.
    const int folder = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::unlinkat(folder, "f.mp3", 0);
        // The deeper levels go first while this folder's descriptor stays open, so the folder is
        // empty when its own parent removes it; at most one descriptor per level is open at once.
        removeChain(folder, name);
        ::close(folder);
    }
    ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
}

// An effective user id of 0 bypasses mode bits, so tests that need a denied access skip rather
// than fail.
bool permissionsApply()
{
    return ::geteuid() != 0;
}

// Makes every walk process events at each of its steps for the life of one test.
class YieldAtEveryStep {
public:
    // A zero interval makes the walk hand control to the event loop at every step, so timers and
    // rowsInserted handlers run between its steps; the destructor puts back the default interval.
    YieldAtEveryStep() { FolderWalk::setYieldInterval(std::chrono::milliseconds(0)); }
    ~YieldAtEveryStep() { FolderWalk::setYieldInterval(FolderWalk::DefaultYieldInterval); }
};

// Ends every walk once the event loop has turned far more often than a walk of a small tree
// needs: a walk caught in a link loop fails its test at once, rather than going on until the
// path grows too long, or for ever where the loops branch.
class TurnLimit {
public:
    // A zero-interval timer fires once per turn of the event loop, and the loop only turns while a
    // walk yields, so m_turns counts the walk's yields.
    explicit TurnLimit(int most) : m_most(most)
    {
        m_turn.setInterval(0);
        QObject::connect(&m_turn, &QTimer::timeout, [this] {
            // Equality rather than >= ends all walks exactly once, at the m_most-th turn; later
            // turns still count, and reached() uses >= for them.
            if (++m_turns == m_most)
                FolderWalk::endAll();
        });
        m_turn.start();
    }
    bool reached() const { return m_turns >= m_most; }

private:
    // Zero-interval timer running from construction to destruction.
    QTimer m_turn;
    int m_most = 0;
    int m_turns = 0;
};

// One window over an isolated store and a temporary tree.
struct Fixture {
    // Settings store of this fixture alone. window is declared last, so it is destroyed first,
    // before the dialogs it points at and the tree it lists.
    IsolatedSettings isolated;
    ScriptedDialogs dialogs;
    QTemporaryDir tree;
    std::unique_ptr<MainWindow> window;

    // The window gets the scripted dialogs and the built program's folder; shown is emptied after
    // startUp so tests count only the dialogs their own actions bring.
    Fixture()
    {
        MainWindow::Environment environment;
        environment.dialogs = &dialogs;
        environment.programFolder = BuiltProgramFolder();
        window = std::make_unique<MainWindow>(environment);
        window->startUp();
        dialogs.shown.clear();
    }

    QString root() const { return tree.path(); }
    QString path(const QString& relative) const { return root() + QLatin1Char('/') + relative; }
    FileListModel& list() const { return window->fileList(); }
    // Drag events go to the viewport of the view named "ListView1", because a Qt item view takes
    // its drag and drop events there.
    QWidget* viewport() const
    {
        return window->findChild<QTreeView*>(QStringLiteral("ListView1"))->viewport();
    }

    // click() runs the button's handler at once, so the tests read the list right after; any
    // answers must be queued before this call. With nothing queued, the picker answers as a
    // cancel.
    void clickAddFolder() const
    {
        window->findChild<QPushButton*>(QStringLiteral("PushButton3"))->click();
    }

    // The extension goes to the text prompt and the folder to the picker, the two questions the
    // handler asks; both are queued first because click runs the whole walk before returning.
    void addFolder(const QString& extension, const QString& folder)
    {
        dialogs.inputAnswers.enqueue(extension);
        dialogs.folderAnswers.enqueue(folder);
        clickAddFolder();
    }

    // The list's entries relative to the tree; entries elsewhere stay whole.
    QStringList entries() const
    {
        // With root "/t/x", "/t/x/a/b.mp3" becomes "a/b.mp3"; the separator in the check keeps a
        // sibling such as "/t/xy/c.mp3" whole rather than cutting it.
        QStringList relative;
        for (const QString& entry : list().paths())
            relative.append(
                entry.startsWith(root() + QLatin1Char('/')) ? entry.mid(root().size() + 1) : entry);
        return relative;
    }

    // Reads the INI file directly; a missing key gives "<absent>", so a test can tell a missing
    // key from an empty value.
    QString stored(const QString& key) const
    {
        QSettings settings(isolated.settingsFile(), QSettings::IniFormat);
        return settings.value(key, QStringLiteral("<absent>")).toString();
    }

    // Dialogs of one kind, such as "inputText" or "pickFolder", in the order they were shown.
    QList<ScriptedDialogs::Shown> shownOf(const QString& kind) const
    {
        QList<ScriptedDialogs::Shown> found;
        for (const ScriptedDialogs::Shown& s : dialogs.shown) {
            if (s.kind == kind)
                found.append(s);
        }
        return found;
    }
};

// The folders a walk from start finds, relative to root ("" for root itself), each ending in
// the separator as the walk leaves them.
QStringList walkedFolders(Dialogs& dialogs, FileListModel& list, const QString& root,
                          const QString& start)
{
    // The walk adds every folder it finds to FolderList in place. With root "/t" and start "/t",
    // "/t/" becomes "" and "/t/a/" becomes "a/"; errors go to an ErrorBoxSink over the given
    // dialogs.
    FolderWalk walk(list, ErrorBoxSink(dialogs));
    QStringList FolderList{start + QLatin1Char('/')};
    walk.walkSubfolders(FolderList, true);
    QStringList relative;
    for (const QString& folder : FolderList)
        relative.append(folder.mid(root.size() + 1));
    return relative;
}

// Runs once, at the first batch of entries that reaches the list.
void atFirstEntries(FileListModel& list, std::function<void()> run)
{
    // The lambda must reach a connection that only exists once connect returns, so it holds a
    // shared pointer that is filled in afterwards and kept alive as long as the lambda.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&list, &QAbstractItemModel::rowsInserted, &list,
                                   [connection, run = std::move(run)] {
                                       // The connection is dropped before run, so rows inserted by
                                       // run itself, such as a second walk, do not run it again.
                                       QObject::disconnect(*connection);
                                       run();
                                   });
}

std::unique_ptr<QMimeData> fileData(const QStringList& paths)
{
    // Each path becomes a file URL, set as the URL list; a QMimeData is a QObject and cannot be
    // copied, so the caller gets an owning pointer.
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

// What the view left on an event after handling it; the defaults stand for an ignored drag.
struct DragAnswer {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Sends one drag event with the source offering a copy or a move and proposing the move.
template <typename Event> DragAnswer send(QWidget* viewport, const QMimeData& data)
{
    // The point (20, 20) lies inside the viewport. The source allows copy and move, and the
    // proposed move lets a test see whether the view turns it into a copy.
    Event event(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                Qt::NoModifier);
    event.setDropAction(Qt::MoveAction);
    QCoreApplication::sendEvent(viewport, &event);
    // sendEvent delivers synchronously, so the event already holds the view's answer here.
    return {event.isAccepted(), event.dropAction()};
}

// Drags data over the list as the platform does: it enters, moves, and is dropped or taken
// away again. The answers to entering, moving and, when released, dropping.
QList<DragAnswer> drag(QWidget* viewport, const QMimeData& data, bool release = true)
{
    // A released drag gives three answers (enter, move, drop). An unreleased one gives two, and
    // its leave event's answer is not kept.
    QList<DragAnswer> answers = {send<QDragEnterEvent>(viewport, data),
                                 send<QDragMoveEvent>(viewport, data)};
    if (release) {
        answers.append(send<QDropEvent>(viewport, data));
    } else {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(viewport, &leave);
    }
    return answers;
}

} // namespace

class TestFolderWalk : public QObject {
    Q_OBJECT

private slots:
    // Listing sub-folders directly, without a window.
    void subFolderListing();
    void subFolderListingErrors();

    void browseForFolder_data();
    void browseForFolder();
    void extensionMatching_data();
    void extensionMatching();
    void promptsAndRememberedAnswers();
    void cancelling_data();
    void cancelling();
    void unwritableStoreIsReportedAndTheWalkGoesOn();
    void fileRules();
    void orderIsLevelByLevel();
    void oddFolderNamesAreWalked_data();
    void oddFolderNamesAreWalked();
    void undecodableNamesAreListed();
    void linksAreEnteredOnce();
    void linkLoopsEndTheWalk_data();
    void linkLoopsEndTheWalk();
    void deniedSubFolders();
    void deniedChosenFolder_data();
    void deniedChosenFolder();
    void vanishingFolders();
    void otherListingErrorsAreReported_data();
    void otherListingErrorsAreReported();
    void deepTrees();

    // The window's state and events while a walk runs.
    void hourglassWhileWalking();
    void eventsDuringTheWalk_data();
    void eventsDuringTheWalk();

    // Dragging onto the list and dropping on it.
    void dragging_data();
    void dragging();
    void drops_data();
    void drops();
    void dropOfManyFiles();
    void droppedNamesThatNameNothing_data();
    void droppedNamesThatNameNothing();
};

// Folders, a link to a folder, a link to a file, a dangling link and an undecodable folder are
// made side by side.
void TestFolderWalk::subFolderListing()
{
    QTemporaryDir tree;
    make(tree.path(), {"b/", "A/", "c/", "file.txt"});
    link(tree.path() + "/c", tree.path() + "/Link");
    link(tree.path() + "/file.txt", tree.path() + "/fileLink");
    link(tree.path() + "/missing", tree.path() + "/dangling");
    const UndecodableNames undecodable(tree.path());

    const QList<SubFolder> folders = GetSubFolders(tree.path());
    QStringList names;
    for (const SubFolder& folder : folders)
        names.append(folder.name);
    // Only folders and the link to one are listed; the file, the link to a file and the dangling
    // link are not. "A" before "b" and "Link" after "c" show that capitals do not sort first.
    QCOMPARE(names, QStringList({"A", "b", UndecodableText, "c", "Link"}));
    // folders[4] is "Link", which shares the identity of its target "c"; that is how a folder
    // reached twice can be recognised.
    QCOMPARE(folders[4].identity, IdentifyFolder(tree.path() + "/c").value());
    // Two distinct folders get distinct identities.
    QVERIFY(folders[0].identity != folders[1].identity);
}

void TestFolderWalk::subFolderListingErrors()
{
    QTemporaryDir tree;
    make(tree.path(), {"file.txt", "closed/"});
    // Yields the number of the FolderListingError thrown, or 0 when the listing succeeds.
    auto numberFor = [](const QString& folder) {
        try {
            GetSubFolders(folder);
        } catch (const FolderListingError& error) {
            return error.number();
        }
        return 0;
    };
    QCOMPARE(numberFor(tree.path() + "/missing"), FolderListingError::PathNotFound);
    // A regular file is treated like a missing path, not as a different error.
    QCOMPARE(numberFor(tree.path() + "/file.txt"), FolderListingError::PathNotFound);
    // The two checks above still run for a user whom permissions do not bind; only the denied case
    // is skipped.
    if (!permissionsApply())
        QSKIP("permissions do not bind this user");
    Permissions permissions;
    permissions.set(tree.path() + "/closed", 0);
    QCOMPARE(numberFor(tree.path() + "/closed"), FolderListingError::PermissionDenied);
}

void TestFolderWalk::browseForFolder_data()
{
    // An empty answer stands for a cancel and yields an empty result; a trailing separator is
    // dropped, except on "/", which would otherwise become empty.
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("cancel") << "" << "";
    QTest::newRow("folder") << "/home/u/Music" << "/home/u/Music";
    QTest::newRow("folder with trailing separator") << "/home/u/Music/" << "/home/u/Music";
    QTest::newRow("root keeps its separator") << "/" << "/";
    QTest::newRow("unusual letters") << "/home/u/\"Wa $ve\" Ærø" << "/home/u/\"Wa $ve\" Ærø";
    // clang-format on
}

void TestFolderWalk::browseForFolder()
{
    QFETCH(QString, picked);
    QFETCH(QString, expected);
    ScriptedDialogs dialogs;
    dialogs.folderAnswers.enqueue(picked);
    // Exactly one picker is shown, and the text and suggestion reach it unchanged.
    QCOMPARE(BrowseForFolder(dialogs, "Please select folder:", "/start"), expected);
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown.first().text, QStringLiteral("Please select folder:"));
    QCOMPARE(dialogs.shown.first().suggestion, QStringLiteral("/start"));
}

void TestFolderWalk::extensionMatching_data()
{
    // Matching ignores case and looks only at the last extension: "txt" takes "a.mp3.txt", "mp3"
    // does not; "*" also takes a name with no extension. Expected order is root files, sorted
    // without regard to case, then "sub".
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("mp3") << "mp3" << QStringList{"a.mp3", "B.MP3", "sub/d.Mp3"};
    QTest::newRow("MP3 in capitals") << "MP3" << QStringList{"a.mp3", "B.MP3", "sub/d.Mp3"};
    QTest::newRow("txt") << "txt" << QStringList{"a.mp3.txt"};
    QTest::newRow("every file") << "*" << QStringList{"a.mp3", "a.mp3.txt", "B.MP3",
                                                      "c.wav", "noext",     "sub/d.Mp3"};
    QTest::newRow("no such files") << "ogg" << QStringList{};
}

void TestFolderWalk::extensionMatching()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, expected);
    Fixture f;
    make(f.root(), {"a.mp3", "B.MP3", "a.mp3.txt", "c.wav", "noext", "sub/d.Mp3"});
    f.addFolder(answer, f.root());
    // The walk ends with no error report and the normal pointer back.
    QCOMPARE(f.entries(), expected);
    QCOMPARE(f.dialogs.errorReports(), QStringList());
    QCOMPARE(f.window->pointer(), WindowPointer::Arrow);
}

void TestFolderWalk::promptsAndRememberedAnswers()
{
    Fixture f;
    make(f.root(), {"one/a.wav", "two/b.wav"});
    f.addFolder("wav", f.path("one"));

    // With nothing stored, the prompt suggests "mp3" and the picker suggests no folder.
    const QList<ScriptedDialogs::Shown> prompts = f.shownOf("inputText");
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(prompts[0].title, QStringLiteral("Brindlewave"));
    QCOMPARE(prompts[0].text,
             QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                            "files, doc for all doc files, etc.)"));
    QCOMPARE(prompts[0].suggestion, QStringLiteral("mp3"));
    const QList<ScriptedDialogs::Shown> pickers = f.shownOf("pickFolder");
    QCOMPARE(pickers.size(), 1);
    QCOMPARE(pickers[0].text, QStringLiteral("Please select folder:"));
    QCOMPARE(pickers[0].suggestion, QString());
    // After the walk both answers are written to the store.
    QCOMPARE(f.stored("Extension"), QStringLiteral("wav"));
    QCOMPARE(f.stored("LastFolder"), f.path("one"));

    f.addFolder("wav", f.path("two"));
    // The second run's prompt and picker suggest what the first one stored.
    QCOMPARE(f.shownOf("inputText").last().suggestion, QStringLiteral("wav"));
    QCOMPARE(f.shownOf("pickFolder").last().suggestion, f.path("one"));
    QCOMPARE(f.stored("LastFolder"), f.path("two"));
    QCOMPARE(f.entries(), QStringList({"one/a.wav", "two/b.wav"}));

    // The same folder again is listed again.
    f.addFolder("wav", f.path("two"));
    // Nothing is removed as a duplicate: walking "two" again appends b.wav again.
    QCOMPARE(f.entries(), QStringList({"one/a.wav", "two/b.wav", "two/b.wav"}));
}

void TestFolderWalk::cancelling_data()
{
    // A null answer is a cancel at the prompt: no picker, and the stored "ogg" stays. With "wav"
    // the extension is stored at once, even though the picker is then cancelled and nothing is
    // walked.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("picked");
    QTest::addColumn<QString>("storedExtension");
    QTest::newRow("cancel at the prompt") << QString() << false << "ogg";
    QTest::newRow("cancel at the folder picker") << "wav" << true << "wav";
}

void TestFolderWalk::cancelling()
{
    QFETCH(QString, answer);
    QFETCH(bool, picked);
    QFETCH(QString, storedExtension);
    Fixture f;
    f.isolated.store("Extension", "ogg");
    f.isolated.store("LastFolder", f.root());
    // Files of both extensions exist, so any walk that did happen would add to the list.
    make(f.root(), {"a.ogg", "a.wav"});

    f.dialogs.inputAnswers.enqueue(answer);
    f.clickAddFolder(); // the picker, if it comes, answers as a cancel

    QCOMPARE(f.shownOf("inputText").first().suggestion, QStringLiteral("ogg"));
    QCOMPARE(f.shownOf("pickFolder").size(), picked ? 1 : 0);
    // In both cases nothing is listed, LastFolder keeps its value, and no message box appears.
    QCOMPARE(f.list().count(), 0);
    QCOMPARE(f.stored("Extension"), storedExtension);
    QCOMPARE(f.stored("LastFolder"), f.root());
    QCOMPARE(f.window->pointer(), WindowPointer::Arrow);
    QCOMPARE(f.dialogs.messages(), QStringList());
}

void TestFolderWalk::unwritableStoreIsReportedAndTheWalkGoesOn()
{
    if (!permissionsApply())
        QSKIP("permissions do not bind this user");
    Fixture f;
    make(f.root(), {"a.mp3"});
    f.isolated.store("Extension", "mp3");
    Permissions permissions;
    // The settings file is read-only and its folder may not be written, so saving the answers
    // fails.
    permissions.set(f.isolated.settingsFile(), 0400);
    permissions.set(f.isolated.configFolder() + "/Quillmere", 0500);

    f.addFolder("mp3", f.root());
    // The walk still lists the file although the store could not be written.
    QCOMPARE(f.entries(), QStringList({"a.mp3"}));
    const QStringList reports = f.dialogs.errorReports();
    QVERIFY(!reports.isEmpty());
    // The first report must hold the full location text of the button handler; every report must
    // share that text up to the start of its line number.
    QVERIFY2(reports.first().contains(
                 "\r\nin Corvatune2021/08/31.Form1.PushButton3_Click at line 102\r\r"),
             qPrintable(reports.first()));
    for (const QString& report : reports)
        QVERIFY2(report.contains("in Corvatune2021/08/31.Form1.PushButton3_Click at line 1"),
                 qPrintable(report));
    QCOMPARE(f.window->pointer(), WindowPointer::Arrow);
}

void TestFolderWalk::fileRules()
{
    Fixture f;
    // Links and a pipe are named like matches; the tilde rule looks only at the first letter, so
    // "~a.mp3" is left out while "a~.mp3" stays; "dir.mp3" is a folder and is walked, not listed
    // as a file.
    make(f.root(),
         {"~a.mp3", "a~.mp3", ".h.mp3", ".r.mp3", ".hid/x.mp3", "q?.mp3", "dir.mp3/in.mp3"});
    ::chmod(QFile::encodeName(f.path(".r.mp3")).constData(), 0444);
    link("a~.mp3", f.path("link.mp3"));
    link("a~.mp3", f.path(".hlink.mp3"));
    link("missing.mp3", f.path("dangling.mp3"));
    QCOMPARE(::mkfifo(QFile::encodeName(f.path("pipe.mp3")).constData(), 0644), 0);

    f.addFolder("mp3", f.root());
    // "~" names, exactly hidden and archive, and what is no regular file are left out; hidden
    // files with another attribute, hidden folders and odd file names are taken.
    QCOMPARE(f.entries(), QStringList({".hlink.mp3", ".r.mp3", "a~.mp3", "link.mp3", "q?.mp3",
                                       ".hid/x.mp3", "dir.mp3/in.mp3"}));
}

void TestFolderWalk::orderIsLevelByLevel()
{
    Fixture f;
    // Expected order: root files, then each first-level folder's files (a, m, Z, ignoring case),
    // then the second level (a/x, m/y, Z/deep), then Z/deep/er; "empty" adds nothing.
    make(f.root(), {"b.mp3", "A.mp3", "Z/z.mp3", "Z/deep/d.mp3", "Z/deep/er/e.mp3", "a/a1.mp3",
                    "a/a2.mp3", "a/x/ax.mp3", "m/m.mp3", "m/y/my.mp3", "empty/"});
    f.addFolder("mp3", f.root());
    QCOMPARE(f.entries(),
             QStringList({"A.mp3", "b.mp3", "a/a1.mp3", "a/a2.mp3", "m/m.mp3", "Z/z.mp3",
                          "a/x/ax.mp3", "m/y/my.mp3", "Z/deep/d.mp3", "Z/deep/er/e.mp3"}));
}

void TestFolderWalk::oddFolderNamesAreWalked_data()
{
    // Names with blanks, wildcard-like signs and control characters; the numbers in the row names
    // are the character codes.
    QTest::addColumn<QString>("name");
    QTest::newRow("plain with blanks and signs") << QStringLiteral(" Music !#~@[]");
    QTest::newRow("letters beyond ASCII") << QStringLiteral("Café Ölkännchen €");
    QTest::newRow("no-break space (160)") << QStringLiteral("a\u00a0b");
    QTest::newRow("question mark") << QStringLiteral("what?");
    QTest::newRow("asterisk") << QStringLiteral("a*b");
    QTest::newRow("bracket") << QStringLiteral("[ab");
    QTest::newRow("tab (9)") << QStringLiteral("a\tb");
    QTest::newRow("newline (10)") << QStringLiteral("a\nb");
    QTest::newRow("unit separator (31)") << QStringLiteral("a\x1f");
    QTest::newRow("delete (127)") << QStringLiteral("a\x7f");
    QTest::newRow("next line (133)") << QStringLiteral("a\u0085");
    QTest::newRow("159") << QStringLiteral("\u009f");
}

// Names are names, never patterns: every character a folder name may hold is walked, at the top
// and deeper down.
void TestFolderWalk::oddFolderNamesAreWalked()
{
    QFETCH(QString, name);
    Fixture f;
    make(f.root(), {name + "/x.mp3", name + "/" + name + "/y.mp3", "plain/z.mp3"});

    f.addFolder("mp3", f.root());
    QStringList expected = {name + "/x.mp3", "plain/z.mp3"};
    // How the name sorts against "plain" is asked of the program's own NameSortsBefore rather than
    // assumed; the nested copy lies one level deeper and comes last.
    if (NameSortsBefore("plain", name))
        expected.swapItemsAt(0, 1);
    QCOMPARE(f.entries(), expected + QStringList{name + "/" + name + "/y.mp3"});
    QCOMPARE(f.dialogs.errorReports(), QStringList());
}

// What cannot be named as text is listed with its stand-ins, so that converting it reports it:
// the file among its folder's files, the folder it cannot enter after them.
void TestFolderWalk::undecodableNamesAreListed()
{
    Fixture f;
    make(f.root(), {"a.mp3", "ok/x.mp3"});
    const UndecodableNames undecodable(f.root());

    // x.mp3 inside the undecodable folder never appears, and the walk itself reports no error.
    f.addFolder("mp3", f.root());
    QCOMPARE(f.entries(),
             QStringList({"a.mp3", UndecodableText + ".mp3", UndecodableText, "ok/x.mp3"}));
    QCOMPARE(f.dialogs.errorReports(), QStringList());
}

void TestFolderWalk::linksAreEnteredOnce()
{
    Fixture f;
    // toRoot, up and self lead to folders already entered, loopA and loopB lead only to each
    // other, and dangling leads nowhere; only out reaches a new folder, listed under the link's
    // own name as "out/o.mp3".
    QTemporaryDir outside;
    make(f.root(), {"a.mp3", "sub/s.mp3", "sub/inner/i.mp3"});
    make(outside.path(), {"o.mp3"});
    link(f.root(), f.path("sub/inner/toRoot"));
    link("..", f.path("sub/up"));
    link(".", f.path("self"));
    link(outside.path(), f.path("out"));
    link("loopB", f.path("loopA"));
    link("loopA", f.path("loopB"));
    link("missing", f.path("dangling"));

    f.addFolder("mp3", f.root());
    QCOMPARE(f.entries(), QStringList({"a.mp3", "out/o.mp3", "sub/s.mp3", "sub/inner/i.mp3"}));
    QCOMPARE(f.dialogs.errorReports(), QStringList());
}

void TestFolderWalk::linkLoopsEndTheWalk_data()
{
    // The part before ">" is the link, the part after is its target; "%root%" becomes the tree's
    // absolute path, and the other targets are relative to the link's folder.
    QTest::addColumn<QStringList>("links"); // "path>target"
    // clang-format off
    QTest::newRow("a link to its own folder") << QStringList{"self>."};
    QTest::newRow("a link to the folder above") << QStringList{"sub/up>.."};
    QTest::newRow("a link to the walked folder, two levels down") << QStringList{"sub/inner/toTop>%root%"};
    QTest::newRow("two folders linking to each other") << QStringList{"sub/toOther>../other", "other/toSub>../sub"};
    QTest::newRow("loops in every folder") << QStringList{"self>.", "sub/up>..", "sub/inner/toTop>%root%", "other/toSub>../sub", "other/self>."};
    // clang-format on
}

// Every folder is entered once, however many links lead to it, so each file is listed once.
void TestFolderWalk::linkLoopsEndTheWalk()
{
    QFETCH(QStringList, links);
    QTemporaryDir tree;
    make(tree.path(), {"a.mp3", "sub/s.mp3", "sub/inner/i.mp3", "other/o.mp3"});
    for (const QString& entry : links)
        link(entry.section('>', 1).replace("%root%", tree.path()),
             tree.path() + '/' + entry.section('>', 0, 0));
    // Yielding at every step lets the turn counter run; a walk that kept following a loop would be
    // ended after 1000 turns and fail the reached() check.
    const YieldAtEveryStep everyStep;
    const TurnLimit limit(1000);
    ScriptedDialogs dialogs;
    FileListModel list;
    // The walk is driven directly: walkSubfolders collects the folders, addFiles lists their
    // matches, and flush passes what is still pending to the list.
    FolderWalk walk(list, ErrorBoxSink(dialogs));
    QStringList folders{tree.path() + '/'};
    walk.walkSubfolders(folders, true);
    walk.addFiles(folders, QStringLiteral("*.mp3"));
    walk.flush();

    QVERIFY(!limit.reached());
    QStringList files;
    for (const QString& path : list.paths())
        files.append(path.mid(tree.path().size() + 1));
    // Each file appears once, with the top-level file first and then other, sub and sub/inner in
    // level order.
    QCOMPARE(files, QStringList({"a.mp3", "other/o.mp3", "sub/s.mp3", "sub/inner/i.mp3"}));
    QCOMPARE(dialogs.errorReports(), QStringList());
}

void TestFolderWalk::deniedSubFolders()
{
    if (!permissionsApply())
        QSKIP("permissions do not bind this user");
    Fixture f;
    // b and e cannot be listed and leave the walk; g can be listed but not entered, so it stays
    // while g/u.mp3 and g/h are never reached; c/d is denied one level down; locked.mp3 may not be
    // opened.
    make(f.root(), {"a/x.mp3", "b/y.mp3", "c/w.mp3", "c/d/z.mp3", "e/v.mp3", "g/u.mp3", "g/h/t.mp3",
                    "locked.mp3", "k/l.mp3"});
    Permissions permissions;
    permissions.set(f.path("b"), 0);          // no access at all
    permissions.set(f.path("c/d"), 0);        // a level further down
    permissions.set(f.path("e"), 0300);       // may be entered, not listed
    permissions.set(f.path("g"), 0400);       // may be listed, not entered
    permissions.set(f.path("locked.mp3"), 0); // cannot be opened

    // The folders that deny listing leave the walk; one that cannot be entered stays.
    QCOMPARE(walkedFolders(f.dialogs, f.list(), f.root(), f.root()),
             QStringList({"", "a/", "c/", "g/", "k/"}));
    f.addFolder("mp3", f.root());
    // Denied sub-folders yield no files, and none of them raises an error report.
    QCOMPARE(f.entries(), QStringList({"a/x.mp3", "c/w.mp3", "k/l.mp3"}));
    QCOMPARE(f.dialogs.errorReports(), QStringList());
    QCOMPARE(f.window->pointer(), WindowPointer::Arrow);
}

void TestFolderWalk::deniedChosenFolder_data()
{
    // Modes of the chosen folder: no access at all, or write and enter without read.
    QTest::addColumn<int>("mode");
    QTest::newRow("no access") << 0;
    QTest::newRow("may be entered, not listed") << 0300;
}

void TestFolderWalk::deniedChosenFolder()
{
    QFETCH(int, mode);
    if (!permissionsApply())
        QSKIP("permissions do not bind this user");
    Fixture f;
    make(f.root(), {"chosen/a.mp3", "chosen/sub/b.mp3"});
    Permissions permissions;
    permissions.set(f.path("chosen"), mode_t(mode));

    ScriptedDialogs walkDialogs;
    // When the chosen folder itself cannot be listed, it leaves the folder list, which becomes
    // empty, and an error is reported rather than passed over.
    QCOMPARE(walkedFolders(walkDialogs, f.list(), f.root(), f.path("chosen")), QStringList());
    f.addFolder("mp3", f.path("chosen"));
    QCOMPARE(f.list().count(), 0);
    // The folder the user chose gives nothing, and the user is told why.
    const QStringList reports = f.dialogs.errorReports();
    // The report is the only message box, there is exactly one, and it names the folder and the
    // place it came from.
    QCOMPARE(f.dialogs.messages(), reports);
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.first().startsWith("Permission denied") &&
                 reports.first().contains(f.path("chosen")) &&
                 reports.first().contains(
                     "\r\nin Dunmarrow2021/08/31.AddFolder.GetSubDirectories2016 at line 108"),
             qPrintable(reports.first()));
    // The directly driven walk reports the same single error through its own dialogs.
    QCOMPARE(walkDialogs.errorReports().size(), 1);
    QCOMPARE(f.window->pointer(), WindowPointer::Arrow);
}

void TestFolderWalk::vanishingFolders()
{
    Fixture f;
    make(f.root(), {"a.mp3", "b/b.mp3", "z/z1.mp3", "z/deeper/z2.mp3"});

    // A folder that is gone by the time the walk reaches it contributes nothing.
    {
        // The walk is scoped so it is gone before the window's walk starts.
        FolderWalk walk(f.list(), ErrorBoxSink(f.dialogs));
        QStringList FolderList{f.path("gone/"), f.path("b/")};
        walk.walkSubfolders(FolderList, true);
        // A folder that does not exist stays in the list, gains no sub-folders and raises no
        // error; addFiles then lists nothing for it.
        QCOMPARE(FolderList, QStringList({f.path("gone/"), f.path("b/")}));
        walk.addFiles(FolderList, "*.*");
        walk.flush();
        QCOMPARE(f.entries(), QStringList({"b/b.mp3"}));
    }

    // A folder that vanishes once its files are being added.
    f.list().clear();
    // A zero interval lets the rowsInserted handler run while the walk is under way: the root's
    // a.mp3 arrives first, z is removed then, and its files never come, without any report.
    YieldAtEveryStep yieldAtEveryStep;
    atFirstEntries(f.list(), [&] { QVERIFY(QDir(f.path("z")).removeRecursively()); });
    f.addFolder("mp3", f.root());
    QCOMPARE(f.entries(), QStringList({"a.mp3", "b/b.mp3"}));
    QCOMPARE(f.dialogs.errorReports(), QStringList());
}

void TestFolderWalk::otherListingErrorsAreReported_data()
{
    // files chooses whether listing files or listing sub-folders hits the exhausted limit; line is
    // the number the report must carry for that step.
    QTest::addColumn<bool>("files");
    QTest::addColumn<int>("line");
    QTest::newRow("listing sub-folders") << false << 108;
    QTest::newRow("listing files") << true << 110;
}

void TestFolderWalk::otherListingErrorsAreReported()
{
    QFETCH(bool, files);
    QFETCH(int, line);
    Fixture f;
    make(f.root(), {"a/x.mp3", "b.mp3"});
    FolderWalk walk(f.list(), ErrorBoxSink(f.dialogs));
    QStringList FolderList{f.root() + "/"};

    // With no descriptor left, the folder cannot be opened for listing.
    rlimit limits{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    // dup returns the lowest free descriptor. With 0 to 9 in use it gives 10, which is closed
    // again, and the soft limit is set to 10, so the next open, which would get 10, fails.
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit exhausted = limits;
    exhausted.rlim_cur = rlim_t(lowestFree);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    if (files)
        walk.addFiles(FolderList, "*.mp3");
    else
        walk.walkSubfolders(FolderList, true);
    // The limit is restored right after the one call, so flush and the error box can open what
    // they need.
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limits), 0);
    walk.flush();

    // The folder stays in the list and nothing is listed; the single report starts with the access
    // error and names the root.
    QCOMPARE(FolderList, QStringList({f.root() + "/"}));
    QCOMPARE(f.list().count(), 0);
    const QStringList reports = f.dialogs.errorReports();
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.first().startsWith("Path/File access error"), qPrintable(reports.first()));
    QVERIFY2(reports.first().contains(f.root()), qPrintable(reports.first()));
    QVERIFY2(reports.first().contains(
                 QStringLiteral(
                     "\r\nin Dunmarrow2021/08/31.AddFolder.GetSubDirectories2016 at line %1\r\r")
                     .arg(line)),
             qPrintable(reports.first()));
}

void TestFolderWalk::deepTrees()
{
    Fixture f;
    // A chain of folders that ends well beyond the longest path the platform can open.
    const QByteArray name(120, 'd');
    QByteArray folder = QFile::encodeName(f.root());
    int reachable = 0;
    int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    for (int level = 1; level <= 40; ++level) {
        QCOMPARE(::mkdirat(descriptor, name.constData(), 0755), 0);
        const int next = ::openat(descriptor, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(descriptor);
        descriptor = next;
        ::close(::openat(descriptor, "f.mp3", O_CREAT | O_WRONLY, 0644));
        folder += '/' + name;
        // The 6 is the length of "/f.mp3", and < keeps room for the terminating NUL. With a
        // 20-byte root and a PATH_MAX of 4096, level n adds 121 bytes, so 20 + 121n + 6 < 4096
        // holds up to n = 33.
        if (folder.size() + 6 < PATH_MAX)
            ++reachable;
    }
    ::close(descriptor);
    // A narrow chain 300 levels deep beside it.
    QString narrow = f.path("n");
    for (int level = 0; level < 300; ++level)
        narrow += "/n";
    make(narrow, {"deepest.mp3"});

    f.addFolder("mp3", f.root());
    // Exactly the reachable f.mp3 files plus deepest.mp3 are listed; levels beyond the path limit
    // are left out without any report.
    QCOMPARE(f.list().count(), reachable + 1);
    QVERIFY(
        f.entries().contains(QStringLiteral("n") + QString("/n").repeated(300) + "/deepest.mp3"));
    QCOMPARE(f.dialogs.errorReports(), QStringList());

    // The chain is removed through descriptors, since its paths are too long for the temporary
    // folder's own removal.
    const int root = ::open(QFile::encodeName(f.root()).constData(), O_RDONLY | O_DIRECTORY);
    removeChain(root, name);
    ::close(root);
}

void TestFolderWalk::hourglassWhileWalking()
{
    Fixture f;
    make(f.root(), {"a.mp3", "b/b.mp3", "c/c.mp3"});
    YieldAtEveryStep yieldAtEveryStep;
    QList<WindowPointer> pointers;
    QTimer tick;
    // A zero-interval timer samples the pointer on every turn of the event loop; turns happen only
    // while the walk yields inside the click.
    QObject::connect(&tick, &QTimer::timeout, [&] { pointers.append(f.window->pointer()); });
    tick.start(0);

    f.addFolder("mp3", f.root());
    tick.stop();
    // At least one sample shows the walk yielded, and every sample shows the hourglass; afterwards
    // the arrow is back.
    QVERIFY(!pointers.isEmpty());
    QCOMPARE(pointers.count(WindowPointer::Hourglass), pointers.size());
    QCOMPARE(f.window->pointer(), WindowPointer::Arrow);
    QCOMPARE(f.entries(), QStringList({"a.mp3", "b/b.mp3", "c/c.mp3"}));
}

void TestFolderWalk::eventsDuringTheWalk_data()
{
    // Each event is set off by atFirstEntries while the walk is still running.
    QTest::addColumn<QString>("event");
    QTest::newRow("list cleared") << "clear";
    QTest::newRow("second walk") << "click";
    QTest::newRow("file dropped") << "drop";
    QTest::newRow("last window closed") << "close";
}

void TestFolderWalk::eventsDuringTheWalk()
{
    QFETCH(QString, event);
    Fixture f;
    QStringList tree;
    // Zero-padded names f00 to f19 sort in the order they are made, so the list of names doubles
    // as the expected walk order.
    for (int i = 0; i < 20; ++i)
        tree << QStringLiteral("f%1/a.mp3").arg(i, 2, 10, QLatin1Char('0'));
    make(f.root(), tree);
    QTemporaryDir elsewhere;
    make(elsewhere.path(), {"other/o.mp3", "dropped.txt"});
    const std::unique_ptr<QMimeData> dropped = fileData({elsewhere.path() + "/dropped.txt"});

    YieldAtEveryStep yieldAtEveryStep;
    atFirstEntries(f.list(), [&] {
        if (event == "clear") {
            f.list().clear();
        } else if (event == "click") {
            f.addFolder("mp3", elsewhere.path() + "/other");
            // A walk started inside another runs to its end there and puts the arrow back,
            // although the outer walk has not finished.
            QCOMPARE(f.window->pointer(), WindowPointer::Arrow);
        } else if (event == "drop") {
            QVERIFY(drag(f.viewport(), *dropped).last().accepted);
        } else {
            emit qGuiApp->lastWindowClosed();
        }
    });
    f.addFolder("mp3", f.root());

    const QStringList entries = f.entries();
    if (event == "clear") {
        QVERIFY(!entries.isEmpty());
        // After a clear only what the walk adds later remains: the tail of the tree, in order.
        QCOMPARE(entries, tree.mid(tree.size() - entries.size()));
    } else if (event == "close") {
        // Closing the last window ends the walk early, so fewer files than the tree holds are
        // listed.
        QVERIFY(entries.size() < tree.size());
    } else {
        const QString extra =
            elsewhere.path() + (event == "click" ? "/other/o.mp3" : "/dropped.txt");
        const qsizetype at = entries.indexOf(extra);
        // The extra entry lies strictly inside: the outer walk had listed something before it and
        // went on after it, losing nothing.
        QVERIFY(at > 0 && at < entries.size() - 1);
        QStringList walked = entries;
        walked.removeAt(at);
        QCOMPARE(walked, tree);
    }
    QCOMPARE(f.window->pointer(), WindowPointer::Arrow);
    QCOMPARE(f.dialogs.errorReports(), QStringList());
}

void TestFolderWalk::dragging_data()
{
    // Data is accepted only when every URL is a local file, whether or not it exists; text beside
    // it is ignored, and text alone or any web link is refused.
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a file") << QStringList{"file:///tmp/a.mp3"} << QString() << true;
    QTest::newRow("files and a folder with text beside them")
        << QStringList{"file:///tmp/a.mp3", "file:///tmp"} << "a.mp3" << true;
    QTest::newRow("a path that does not exist")
        << QStringList{"file:///no/such"} << QString() << true;
    QTest::newRow("text only") << QStringList{} << "/tmp/a.mp3" << false;
    QTest::newRow("a web link") << QStringList{"https://example.org/a.mp3"} << QString() << false;
    QTest::newRow("a file and a web link")
        << QStringList{"file:///tmp/a.mp3", "https://example.org/a.mp3"} << QString() << false;
}

void TestFolderWalk::dragging()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    Fixture f;
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(QUrl::fromStringList(urls));
    if (!text.isEmpty())
        data.setText(text);

    // Accepted data is only dragged over the list here: dropping /tmp would walk it.
    const QList<DragAnswer> answers = drag(f.viewport(), data, !accepted);
    for (const DragAnswer& answer : answers) {
        QCOMPARE(answer.accepted, accepted);
        if (accepted)
            QCOMPARE(answer.action, Qt::CopyAction);
    }
    // Queued events run once, so an addition posted by the drop would already be in the list.
    QTest::qWait(0);
    QCOMPARE(f.list().count(), 0);
}

void TestFolderWalk::drops_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("expected");
    // A dropped folder gives every file regardless of extension, minus "~z.txt" and the hidden
    // ".h.txt"; dropped files come in drop order with duplicates kept, a folder inside a dropped
    // one is walked again, and missing paths are skipped.
    const QStringList first = {"T/x.mp3", "T/y.txt", "T/sub/w.doc"};
    const QStringList second = {"U/u.wav"};
    QTest::newRow("files, one of them twice") << QStringList{"T/y.txt", "T/x.mp3", "T/y.txt"}
                                              << QStringList{"T/y.txt", "T/x.mp3", "T/y.txt"};
    QTest::newRow("a folder") << QStringList{"T"} << first;
    QTest::newRow("a folder given with a trailing separator") << QStringList{"T/"} << first;
    QTest::newRow("a folder, then a file")
        << QStringList{"T", "U/u.wav"} << first + QStringList{"U/u.wav"};
    QTest::newRow("a file, then a folder")
        << QStringList{"U/u.wav", "T"} << QStringList{"U/u.wav"} + first;
    QTest::newRow("two folders") << QStringList{"U", "T"} << second + first;
    QTest::newRow("a folder and one inside it")
        << QStringList{"T", "T/sub"} << first + QStringList{"T/sub/w.doc"};
    QTest::newRow("paths that no longer exist")
        << QStringList{"gone.mp3", "T/x.mp3", "gone/"} << QStringList{"T/x.mp3"};
}

void TestFolderWalk::drops()
{
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, expected);
    Fixture f;
    make(f.root(), {"T/x.mp3", "T/y.txt", "T/~z.txt", "T/.h.txt", "T/sub/w.doc", "U/u.wav"});
    QStringList paths;
    for (const QString& relative : dropped)
        paths.append(f.path(relative));
    const std::unique_ptr<QMimeData> data = fileData(paths);

    for (const DragAnswer& answer : drag(f.viewport(), *data)) {
        QVERIFY(answer.accepted);
        QCOMPARE(answer.action, Qt::CopyAction);
    }
    // The entries may arrive after the drop event returns, so the comparison is repeated until it
    // holds or times out.
    QTRY_COMPARE(f.entries(), expected);
    QCOMPARE(f.window->pointer(), WindowPointer::Arrow);
    QCOMPARE(f.dialogs.messages(), QStringList());
}

void TestFolderWalk::dropOfManyFiles()
{
    Fixture f;
    QStringList paths;
    // The names run from "9999.mp3" down to "0.mp3", so the list must keep the drop order rather
    // than sort it.
    for (int i = 0; i < 10000; ++i)
        paths.append(f.path(QStringLiteral("%1.mp3").arg(9999 - i)));
    for (const QString& path : paths)
        QVERIFY(WriteTestFile(path));
    const std::unique_ptr<QMimeData> data = fileData(paths);

    QVERIFY(drag(f.viewport(), *data).last().accepted);
    QTRY_COMPARE(f.list().count(), 10000);
    QCOMPARE(f.list().paths(), paths);
}

void TestFolderWalk::droppedNamesThatNameNothing_data()
{
    // Each row drops bad names beside one good file. The single message joins the skipped names
    // with "; ", and several empty names are mentioned only once.
    QTest::addColumn<QStringList>("urls"); // "<root>" stands for the tree
    QTest::addColumn<QString>("message");
    QTest::newRow("an empty path") << QStringList{"file://", "file://<root>/U/u.wav"}
                                   << "Not added to the list: an empty name was skipped.";
    QTest::newRow("the working folder by a relative name")
        << QStringList{"file:.", "file://<root>/U/u.wav"}
        << "Not added to the list: \".\" was skipped: it is not a full path.";
    QTest::newRow("a NUL after a folder")
        << QStringList{"file://<root>/T/%00x", "file://<root>/U/u.wav"}
        << "Not added to the list: a name holding a NUL character was skipped.";
    QTest::newRow("two empty paths and a relative one")
        << QStringList{"file://", "file:T", "file://", "file://<root>/U/u.wav"}
        << "Not added to the list: an empty name was skipped; \"T\" was skipped: it is not a full "
           "path.";
}

// A name that names nothing never stands for a folder (the working folder, or a shorter path):
// it adds nothing, the other names are added, and one box says what was skipped.
void TestFolderWalk::droppedNamesThatNameNothing()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, message);
    Fixture f;
    make(f.root(), {"T/x.mp3", "U/u.wav"});
    QMimeData data;
    // replaceInStrings changes urls in place before they are set on the data.
    data.setUrls(QUrl::fromStringList(urls.replaceInStrings("<root>", f.root())));

    QVERIFY(drag(f.viewport(), data).last().accepted);
    // The drop is accepted as a whole; the one message box and the good file are all that result.
    QTRY_COMPARE(f.dialogs.messages(), QStringList{message});
    QCOMPARE(f.entries(), QStringList{"U/u.wav"});
}

// Creates the application object and runs every private slot as a test function; the moc include
// is needed because the Q_OBJECT class is declared in this source.
QTEST_MAIN(TestFolderWalk)
#include "tst_folderwalk.moc"
