// Times "Add All MP3 File(s) In Folder" with the answer "mp3" on a tree of 20,000 files in
// 2,000 folders (half of them MP3), from the click to the repainted window, and compares it with
// `find TREE -iname '*.mp3'` on the same tree. Also reports the longest stretch in which the
// window processed no events. Prints the adding time in milliseconds as its last line.

#include "engine/list/FileListModel.h"
#include "support/ScriptedDialogs.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

// With TopFolders top folders, each holding FoldersInEach inner folders and ten files per folder,
// the tree has 2,000 folders and 20,000 files.
constexpr int TopFolders = 20;
constexpr int FoldersInEach = 99; // 20 + 20 * 99 = 2,000 folders
// Five runs, so the median is the third of the sorted times.
constexpr int Runs = 5;

// Ten files in every folder below root, five of them MP3 (some with the extension in capitals).
bool makeTree(const QString& root)
{
    // Five of these ten names end in ".mp3" in some mix of cases, so `find -iname` sees 5 per
    // folder, 10,000 in all; the rest are there to be passed over.
    const QStringList names = {"track01.mp3", "Track02.MP3", "track03.mp3", "track04.mp3",
                               "track05.Mp3", "cover.jpg",   "notes.txt",   "track01.wav",
                               "track02.ogg", "playlist.m3u"};
    for (int top = 0; top < TopFolders; ++top) {
        // The top folder itself also receives the ten files, not only its albums; the padding
        // gives "Artist 00" to "Artist 19".
        const QString upper = root + QStringLiteral("/Artist %1").arg(top, 2, 10, QLatin1Char('0'));
        QStringList folders = {upper};
        for (int inner = 0; inner < FoldersInEach; ++inner)
            folders.append(upper + QStringLiteral("/Album %1").arg(inner, 2, 10, QLatin1Char('0')));
        for (const QString& folder : folders) {
            // mkpath also makes root's missing parents; any failure stops the whole tree and main
            // reports it.
            if (!QDir().mkpath(folder))
                return false;
            for (const QString& name : names) {
                QFile file(folder + QLatin1Char('/') + name);
                // Opening for writing creates an empty file, closed when file leaves scope; only
                // the names matter, not the contents.
                if (!file.open(QIODevice::WriteOnly))
                    return false;
            }
        }
    }
    return true;
}

// Takes the list by value so the caller's order stays as it was; the list must not be empty.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct FindRun {
    double milliseconds = 0;
    int found = 0;
};

FindRun timeFind(const QString& root)
{
    QElapsedTimer clock;
    QProcess find;
    // The clock starts before the process does, so the time includes starting find.
    clock.start();
    find.start(QStringLiteral("find"), {root, QStringLiteral("-iname"), QStringLiteral("*.mp3")});
    find.waitForFinished(-1);
    const double ms = clock.nsecsElapsed() / 1e6;
    // Each path find prints ends with a newline, so the newlines count the matching files.
    return {ms, int(find.readAllStandardOutput().count('\n'))};
}

struct AddRun {
    double milliseconds = 0;
    double longestFreeze = 0;
    int added = 0;
};

AddRun timeAdding(const QString& root)
{
    ScriptedDialogs dialogs;
    MainWindow::Environment environment;
    environment.dialogs = &dialogs;
    environment.programFolder = QCoreApplication::applicationDirPath();
    // A new window each run starts with an empty list, so every run adds the whole tree afresh.
    MainWindow window(environment);
    window.startUp();
    window.show();
    QCoreApplication::processEvents();
    window.repaint();

    // Both answers are queued before the click: the scripted dialogs hand out "mp3" for the text
    // question and root for the folder question.
    dialogs.inputAnswers.enqueue(QStringLiteral("mp3"));
    dialogs.folderAnswers.enqueue(root);
    auto* button = window.findChild<QPushButton*>(QStringLiteral("PushButton3"));

    // A timer that fires whenever events are processed shows how long the window went without.
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestFreeze = 0;
    // lastTick starts at 0, the moment of the click, so the first gap runs from the click to the
    // first processed timer event.
    auto tick = [&] {
        const qint64 now = clock.nsecsElapsed();
        longestFreeze = std::max(longestFreeze, now - lastTick);
        lastTick = now;
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, tick);
    // With a precise 1 ms interval, any gap well above 1 ms means the event loop was busy
    // elsewhere.
    ticker.start(1);

    clock.start();
    button->click();
    QCoreApplication::processEvents();
    window.repaint();
    // A last tick after the repaint closes the final stretch, so a freeze at the very end still
    // counts.
    tick();
    const double ms = clock.nsecsElapsed() / 1e6;
    ticker.stop();
    return {ms, longestFreeze / 1e6, window.fileList().count()};
}

} // namespace

int main(int argc, char** argv)
{
    // Unless the caller chose a platform, the window is drawn offscreen and needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // A temporary configuration folder keeps the user's saved settings out of the window and keeps
    // the runs from writing into them.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());

    QTemporaryDir tree;
    if (!tree.isValid() || !makeTree(tree.path())) {
        std::fprintf(stderr, "cannot make the tree in %s\n", qPrintable(tree.path()));
        return 1;
    }

    QList<double> findTimes;
    QList<double> addTimes;
    double longestFreeze = 0;
    int found = 0;
    int added = 0;
    for (int run = 0; run < Runs; ++run) {
        const FindRun findRun = timeFind(tree.path());
        const AddRun addRun = timeAdding(tree.path());
        findTimes.append(findRun.milliseconds);
        addTimes.append(addRun.milliseconds);
        longestFreeze = std::max(longestFreeze, addRun.longestFreeze);
        // Only the last run's counts are kept; they are what the check below compares.
        found = findRun.found;
        added = addRun.added;
        std::printf("run %d: adding %.1f ms (%d entries), find %.1f ms (%d files), longest "
                    "stretch without events %.1f ms\n",
                    run + 1, addRun.milliseconds, added, findRun.milliseconds, found,
                    addRun.longestFreeze);
    }
    if (added != found) {
        std::fprintf(stderr, "added %d entries, but find lists %d files\n", added, found);
        return 1;
    }
    const double adding = median(addTimes);
    const double finding = median(findTimes);
    std::printf("median adding time: %.1f ms for %d files (target: under 300 ms)\n", adding, added);
    // A ratio above 1 means adding took longer than find on the same tree.
    std::printf("median find time: %.1f ms; adding / find = %.2f\n", finding, adding / finding);
    std::printf("longest stretch without event processing: %.1f ms (limit: 100 ms)\n",
                longestFreeze);
    std::printf("%.0f\n", adding);
    return 0;
}
