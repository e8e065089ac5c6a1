// The "Listen" button and the keys around it: what it plays, what stops it, and what a user is
// told when there is nothing to hear.

#include "dialogs/RunReport.h"
#include "engine/list/FileListModel.h"
#include "engine/preview/Preview.h"
#include "engine/run/ConversionRun.h"
#include "support/AudioFixtures.h"
#include "support/ConversionFixtures.h"
#include "support/RecordingSoundOutput.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "window/CaptionProgressBar.h"
#include "window/MainWindow.h"
#include "window/StartRefusal.h"

#include <QAudioDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMediaDevices>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>

namespace {

int soxProcesses()
{
    return childProcesses(QStringLiteral("sox"));
}

struct Fixture {
    IsolatedSettings isolated;
    QTemporaryDir work;
    TempVariable temp{work.filePath(QStringLiteral("tmp"))};
    ScriptedDialogs dialogs;
    RecordingSoundOutput output;
    std::unique_ptr<MainWindow> window;

    // useRealOutput: the computer's own sound output instead of the recorder.
    explicit Fixture(bool useRealOutput = false)
    {
        QDir().mkpath(work.filePath(QStringLiteral("tmp")));
        // The sound is never heard to its end, so a preview plays until something stops it.
        output.playsAtOnce = false;
        MainWindow::Environment environment;
        environment.dialogs = &dialogs;
        environment.programFolder = BuiltProgramFolder();
        environment.soundOutput = useRealOutput ? nullptr : &output;
        window = std::make_unique<MainWindow>(environment);
        window->startUp();
    }

    // A window closed while its preview plays leaves no SoX behind once its end has been seen.
    ~Fixture()
    {
        window.reset();
        if (!QTest::qWaitFor([] { return soxProcesses() == 0; }, 5000))
            qFatal("SoX outlived its window");
    }

    template <typename T> T* control(const char* name) const
    {
        T* found = window->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    QPushButton* listen() const { return control<QPushButton>("PushButton9"); }
    QTreeView* list() const { return control<QTreeView>("ListView1"); }
    Preview& preview() const { return window->preview(); }

    // Sound files in the list, each lasting a minute.
    QStringList addFiles(const QStringList& names)
    {
        QStringList paths;
        for (const QString& name : names) {
            paths.append(work.filePath(name));
            if (!makeMp3(paths.last(), 60))
                qFatal("cannot make %s", qPrintable(name));
        }
        window->fileList().append(paths);
        return paths;
    }

    void select(int row) const { list()->setCurrentIndex(list()->model()->index(row, 0)); }

    bool soundArrives() const
    {
        return QTest::qWaitFor(
            [this] { return !output.sounds.isEmpty() && !output.sounds.last().isEmpty(); }, 10000);
    }
};

} // namespace

class TestListen : public QObject {
    Q_OBJECT

private slots:
    void buttonSitsBetweenSliderAndKeepPitch();
    void pressPlaysTheSelectedEntryAndPressAgainStops();
    void withNothingSelectedTheFirstEntryPlays();
    void emptyListIsRefusedAsARunIs();
    void spaceBarOnTheListPlaysAndEscapeStops();
    void changedChoicesRestart_data();
    void changedChoicesRestart();
    void stops_data();
    void stops();
    void runDisablesTheButton();
    void speedZeroIsRefusedAsARunRefusesIt();
    void noSoundOutputIsToldWithoutABox();
    void computerWithoutSoundOutputNeverHangs();
    void unplayableFileSaysWhy();
    void closingWhilePlayingLeavesNoSox();
    void closingWhileTheBookIsMeasuredLeavesNoTool();
    void barTellsWhileTheLoudnessIsMeasured_data();
    void barTellsWhileTheLoudnessIsMeasured();
};

void TestListen::buttonSitsBetweenSliderAndKeepPitch()
{
    Fixture f;
    QPushButton* listen = f.listen();
    QCOMPARE(listen->text(), QStringLiteral("Listen"));
    QCOMPARE(listen->parentWidget(), f.control<QGroupBox>("Frame2"));
    QVERIFY(f.control<QGroupBox>("Frame2")->rect().contains(listen->geometry()));
    QVERIFY(f.control<QSlider>("Slider1")->geometry().right() < listen->geometry().left());
    QVERIFY(listen->geometry().right() < f.control<QCheckBox>("Check1")->geometry().left());
    QVERIFY2(listen->sizeHint().width() <= listen->width(),
             qPrintable(QString::number(listen->sizeHint().width())));
    QVERIFY(listen->isEnabled());
    QVERIFY(!listen->isChecked());
    QCOMPARE(f.control<QSlider>("Slider1")->nextInFocusChain(), listen);
}

void TestListen::pressPlaysTheSelectedEntryAndPressAgainStops()
{
    Fixture f;
    const QStringList paths = f.addFiles({"a.mp3", "b.mp3"});
    f.select(1);
    f.listen()->click();
    QVERIFY(f.preview().isPlaying());
    QCOMPARE(f.preview().source(), paths[1]);
    QVERIFY(f.listen()->isChecked());
    QVERIFY(f.soundArrives());

    f.listen()->click();
    QVERIFY(!f.preview().isPlaying());
    QVERIFY(!f.listen()->isChecked());
    QTRY_COMPARE(soxProcesses(), 0);
    QVERIFY(f.dialogs.shown.isEmpty());
}

void TestListen::withNothingSelectedTheFirstEntryPlays()
{
    Fixture f;
    const QStringList paths = f.addFiles({"a.mp3", "b.mp3"});
    f.listen()->click();
    QCOMPARE(f.preview().source(), paths[0]);
}

void TestListen::emptyListIsRefusedAsARunIs()
{
    Fixture f;
    f.listen()->click();
    QCOMPARE(f.dialogs.messages(), QStringList{StartRefusalMessage(StartProblem::NoFiles)});
    QVERIFY(!f.listen()->isChecked());
    QCOMPARE(soxProcesses(), 0);
}

void TestListen::spaceBarOnTheListPlaysAndEscapeStops()
{
    Fixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QStringList paths = f.addFiles({"a.mp3", "b.mp3"});
    f.list()->setFocus();
    f.select(1);
    QTest::keyClick(f.list(), Qt::Key_Space);
    QVERIFY(f.preview().isPlaying());
    QCOMPARE(f.preview().source(), paths[1]);
    // The entry stays selected: the space bar does not reach the list.
    QCOMPARE(f.list()->currentIndex().row(), 1);

    QTest::keyClick(f.window.get(), Qt::Key_Escape);
    QVERIFY(!f.preview().isPlaying());
    QTRY_COMPARE(soxProcesses(), 0);
}

void TestListen::changedChoicesRestart_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("the slider") << "slider";
    QTest::newRow("keep pitch") << "keep pitch";
    QTest::newRow("the bit rate") << "bit rate";
}

void TestListen::changedChoicesRestart()
{
    QFETCH(QString, change);
    Fixture f;
    f.addFiles({"a.mp3"});
    f.listen()->click();
    QVERIFY(f.soundArrives());
    if (change == QLatin1String("slider"))
        f.control<QSlider>("Slider1")->setValue(150);
    else if (change == QLatin1String("keep pitch"))
        f.control<QCheckBox>("Check1")->setChecked(true);
    else
        f.control<QComboBox>("Combo1")->setCurrentText(QStringLiteral("64 kbps"));
    QCOMPARE(f.output.sounds.size(), 2);
    QVERIFY(f.preview().isPlaying());
    QVERIFY(f.soundArrives());
    QVERIFY(soxProcesses() <= 2);
}

void TestListen::stops_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("stops");
    QTest::newRow("clearing the list") << "clear" << true;
    QTest::newRow("removing the entry") << "remove played" << true;
    QTest::newRow("removing another entry") << "remove other" << false;
    QTest::newRow("starting a run") << "start" << true;
}

void TestListen::stops()
{
    QFETCH(QString, action);
    QFETCH(bool, stops);
    Fixture f;
    f.addFiles({"a.mp3", "b.mp3"});
    f.control<QLineEdit>("Text1")->setText(f.work.filePath(QStringLiteral("missing")));
    f.select(1);
    f.listen()->click();
    QVERIFY(f.soundArrives());
    if (action == QLatin1String("clear"))
        f.control<QPushButton>("PushButton4")->click();
    else if (action == QLatin1String("remove played"))
        f.window->fileList().removeAt(1);
    else if (action == QLatin1String("remove other"))
        f.window->fileList().removeAt(0);
    else
        f.control<QPushButton>("PushButton2")->click(); // refused: its folder is missing
    QCOMPARE(f.preview().isPlaying(), stops ? false : true);
    QCOMPARE(f.listen()->isChecked(), !stops);
    if (stops)
        QTRY_COMPARE(soxProcesses(), 0);
}

void TestListen::runDisablesTheButton()
{
    Fixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.addFiles({"a.mp3"});
    f.list()->setFocus();
    f.select(0);
    f.control<QRadioButton>("Option2")->setChecked(true);
    QSignalSpy finished(&f.window->conversion(), &ConversionRun::finished);
    f.control<QPushButton>("PushButton2")->click();
    QVERIFY(f.window->conversion().isConverting());
    QVERIFY(!f.listen()->isEnabled());
    // Nor does the space bar play while the run goes on.
    QTest::keyClick(f.list(), Qt::Key_Space);
    QVERIFY(!f.preview().isPlaying());
    QVERIFY(finished.wait(60000));
    QVERIFY(f.listen()->isEnabled());
}

void TestListen::speedZeroIsRefusedAsARunRefusesIt()
{
    Fixture f;
    f.addFiles({"a.mp3"});
    f.control<QSlider>("Slider1")->setValue(0);
    f.listen()->click();
    QCOMPARE(f.dialogs.messages(), QStringList{StartRefusalMessage(StartProblem::NoSpeed)});
    QVERIFY(!f.listen()->isChecked());
    QCOMPARE(soxProcesses(), 0);
}

void TestListen::noSoundOutputIsToldWithoutABox()
{
    Fixture f;
    f.output.available = false;
    f.addFiles({"a.mp3"});
    for (int press = 0; press < 3; ++press) {
        f.listen()->click();
        QVERIFY(!f.listen()->isChecked());
    }
    QCOMPARE(f.listen()->toolTip(), QStringLiteral("No sound output is available."));
    QVERIFY(f.dialogs.shown.isEmpty());
    QCOMPARE(soxProcesses(), 0);
}

void TestListen::computerWithoutSoundOutputNeverHangs()
{
    if (!QMediaDevices::audioOutputs().isEmpty())
        QSKIP("this computer has a sound output");
    Fixture f(true);
    f.addFiles({"a.mp3"});
    f.listen()->click();
    QVERIFY(!f.preview().isPlaying());
    QCOMPARE(f.listen()->toolTip(), QStringLiteral("No sound output is available."));
    QVERIFY(f.dialogs.shown.isEmpty());
}

void TestListen::unplayableFileSaysWhy()
{
    Fixture f;
    const QString path = f.work.filePath(QStringLiteral("words.mp3"));
    QVERIFY(WriteTestFile(path, "just some words\n"));
    f.window->fileList().append(path);
    f.listen()->click();
    QTRY_COMPARE(f.dialogs.shown.size(), 1);
    const ScriptedDialogs::Shown& box = f.dialogs.shown.first();
    QCOMPARE(box.icon, Dialogs::Icon::Warning);
    QVERIFY2(box.text.contains(path) && box.text.contains(QStringLiteral("can't open input file")),
             qPrintable(box.text));
    QVERIFY(!f.listen()->isChecked());
    QTRY_COMPARE(soxProcesses(), 0);
}

void TestListen::closingWhilePlayingLeavesNoSox()
{
    Fixture f;
    f.window->show();
    f.addFiles({"a.mp3"});
    f.control<QSlider>("Slider1")->setValue(50);
    f.listen()->click();
    QVERIFY(f.soundArrives());
    QVERIFY(f.preview().hasRunningTools());
    f.window->close();
    QTRY_VERIFY(!f.window->isVisible());
    QCOMPARE(soxProcesses(), 0);
}

// The window closes at once while the book is measured, and its decoding ends with it.
void TestListen::closingWhileTheBookIsMeasuredLeavesNoTool()
{
    Fixture f;
    f.window->show();
    QStringList parts;
    for (int part = 1; part <= 2; ++part) {
        parts.append(f.work.filePath(QStringLiteral("%1.mp3").arg(part)));
        QVERIFY(makeMp3(parts.last(), 300, 32));
        QVERIFY(tagPart(parts.last(), PartTags{"Title", part, "Speech", false}));
    }
    f.window->fileList().append(parts);
    f.control<QComboBox>("Combo3")->setCurrentIndex(3);
    f.listen()->click();
    QVERIFY(f.preview().isMeasuring());
    QTRY_VERIFY(childProcesses(QStringLiteral("ffmpeg")) > 0);
    f.window->close();
    QVERIFY(!f.window->isVisible());
    QCOMPARE(childProcesses(QStringLiteral("ffmpeg")), 0);
}

void TestListen::barTellsWhileTheLoudnessIsMeasured_data()
{
    QTest::addColumn<QString>("album"); // of both files; empty: no tags
    QTest::addColumn<bool>("loudness");
    QTest::addColumn<bool>("shortenPauses");
    QTest::addColumn<QString>("caption");
    QTest::newRow("a book") << "Title" << true << false << "Measuring the book's loudness…";
    QTest::newRow("files on their own") << "" << true << false << "Measuring the file's loudness…";
    QTest::newRow("pauses to shorten") << "" << false << true << "Finding the pauses…";
}

// With a loudness chosen, or pauses to shorten, the bar says what is measured or looked for
// before the sound begins, and shows what it showed before once the sound is there.
void TestListen::barTellsWhileTheLoudnessIsMeasured()
{
    QFETCH(QString, album);
    QFETCH(bool, loudness);
    QFETCH(bool, shortenPauses);
    QFETCH(QString, caption);
    Fixture f;
    const QStringList files = f.addFiles({"1.mp3", "2.mp3"});
    for (int i = 0; i < files.size() && !album.isEmpty(); ++i)
        QVERIFY(tagPart(files.at(i), PartTags{album, i + 1, "Speech", false}));
    f.control<QComboBox>("Combo3")->setCurrentIndex(loudness ? 3 : 0);
    f.control<QCheckBox>("Check4")->setChecked(shortenPauses);
    auto* bar = f.control<CaptionProgressBar>("ProgressBar1");
    const QString idle = bar->caption();
    f.listen()->click();
    QCOMPARE(bar->caption(), caption);
    QVERIFY(f.soundArrives());
    QCOMPARE(bar->caption(), idle);
}

QTEST_MAIN(TestListen)
#include "tst_listen.moc"
