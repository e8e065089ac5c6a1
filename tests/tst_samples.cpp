// The sample files: the scramble, recording at start-up and "Load Sample/Example Files".

#include "engine/choices/SettingsStore.h"
#include "engine/list/FileListModel.h"
#include "engine/platform/ApplicationTitle.h"
#include "engine/samples/SampleFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "window/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

// A local copy of the scrambling key, so every call below scrambles and unscrambles with the same
// bytes the program uses.
const QByteArray Key = SampleFiles::Key;

// Returns the 255 byte values 1 through 255 in ascending order; 0 is left out, so the text never
// holds a 0 byte.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int code = 1; code <= 255; ++code)
        bytes.append(char(code));
    return bytes;
}

// A program folder of its own, with an isolated store and a window over both.
struct Fixture {
    // Members are built in the order declared. Because root comes before programFolder, the
    // constructor can read root.path(). Because window is declared last, it is destroyed first,
    // before the dialogs and the isolated store it was given.
    IsolatedSettings isolated;
    QTemporaryDir root;
    QString programFolder;
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;

    // The default folder name gives the plain case. nonAsciiProgramFolder passes a name with
    // accents and a symbol to test path encoding.
    explicit Fixture(const QString& folderName = QStringLiteral("program"))
        : programFolder(root.path() + QLatin1Char('/') + folderName)
    {
        // Only the program folder is made here; the Samples subfolder exists only once addSamples
        // runs, which lets tests compare a missing folder with an empty one.
        QDir().mkpath(programFolder);
    }

    QString samplesFolder() const { return programFolder + QStringLiteral("/Samples"); }
    QString sample(const QString& name) const { return samplesFolder() + QLatin1Char('/') + name; }

    // Creates the Samples folder even when names is empty. Each file holds only the three bytes
    // "ID3", so its content is never checked.
    void addSamples(const QStringList& names) const
    {
        QDir().mkpath(samplesFolder());
        for (const QString& name : names)
            QVERIFY(WriteTestFile(sample(name), "ID3"));
    }

    // A fresh window, as at every start of the program.
    void start()
    {
        // The window gets the scripted dialogs, so every question, error report and folder opening
        // is recorded in dialogs.shown instead of being shown.
        MainWindow::Environment environment;
        environment.dialogs = &dialogs;
        environment.programFolder = programFolder;
        // The new window is built before the old one is released by the assignment. startUp then
        // runs against whatever the store already holds from earlier starts.
        window = std::make_unique<MainWindow>(environment);
        window->startUp();
    }

    void pressLoadSamples() const
    {
        // Finds the button by its object name and clicks it, so the press takes the same path as a
        // user's click.
        window->findChild<QPushButton*>(QStringLiteral("PushButton5"))->click();
    }

    // The Snapshot value as it lies in the store, read by a second store object.
    QString snapshot() const
    {
        QSettings settings(isolated.settingsFile(), QSettings::IniFormat);
        // The "<absent>" default tells a missing key apart from one stored as an empty string. A
        // test that expects QString() is therefore checking for an empty value that was stored.
        return settings.value(QLatin1String(SettingKey::Snapshot), QStringLiteral("<absent>"))
            .toString();
    }

    QStringList recordedPaths() const
    {
        // The stored value is a Latin-1 string, one character per scrambled byte, so toLatin1
        // gives back the exact bytes. The unscrambled text is UTF-8 and holds the paths joined by
        // '|'.
        const QString text =
            QString::fromUtf8(UnscrambleText(snapshot().toLatin1(), SampleFiles::Key));
        // Splitting an empty string would yield one empty entry, so empty text maps to an empty
        // list.
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('|'));
    }

    int questionsAsked() const
    {
        int asked = 0;
        // Only yes/no questions are counted; error reports and folder openings are ignored.
        for (const ScriptedDialogs::Shown& shown : dialogs.shown) {
            if (shown.kind == QLatin1String("askYesNo"))
                ++asked;
        }
        return asked;
    }
};

} // namespace

class TestSamples : public QObject {
    Q_OBJECT

private slots:
    void scrambleKnownValues_data();
    void scrambleKnownValues();
    void everyByteAtEveryKeyPosition();
    void scrambledTextSurvivesTheStore_data();
    void scrambledTextSurvivesTheStore();

    void firstStartRecordsOnce();
    void noSampleFilesAtFirstStart_data();
    void noSampleFilesAtFirstStart();
    void missingSnapshotAddsNothing();
    void pressingTwiceAddsEachFileOnce();
    void deletedSampleIsSkipped();
    void movedProgramFolder();
    void nonAsciiProgramFolder();
    void builtSamplesAreShortMp3Files();
};

void TestSamples::scrambleKnownValues_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("scrambled");

    // Empty input must give empty output, not fail.
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // 'a' (97) plus p i n e c o n e, then the key again from its first letter.
    QTest::newRow("longer than the key")
        << QByteArray("aaaaaaaaaaa") << QByteArray("\xD1\xCA\xCF\xC6\xC4\xD0\xCF\xC6\xD1\xCA\xCF");
    // 255 + 'p' (112) passes 255 and wraps to 112; 1 + 'p' stays below.
    QTest::newRow("wraps at 255") << QByteArray("\xFF\x01") << QByteArray("p\x6A");
    // 143 plus 'p' (112) is exactly 255, which must stay 255 and not wrap, so the wrap applies
    // only above 255.
    QTest::newRow("reaches 255 exactly") << QByteArray("\x8F") << QByteArray("\xFF");
}

void TestSamples::scrambleKnownValues()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, scrambled);
    // Each row is checked in both directions, so unscrambling must exactly undo scrambling.
    QCOMPARE(ScrambleText(text, Key), scrambled);
    QCOMPARE(UnscrambleText(scrambled, Key), text);
}

void TestSamples::everyByteAtEveryKeyPosition()
{
    // Each code 1..255 repeated once per key letter meets every key position.
    QByteArray text;
    // Each run is Key.size() bytes long, so every byte value covers every position of the key
    // once.
    for (char code : everyByte())
        text.append(QByteArray(Key.size(), code));

    const QByteArray scrambled = ScrambleText(text, Key);
    // Scrambling keeps the length, one output byte per input byte.
    QCOMPARE(scrambled.size(), text.size());
    // With inputs 1..255 and the wrap at 255, every result stays between 1 and 255.
    for (char code : scrambled)
        QVERIFY2(quint8(code) >= 1, "a scrambled byte is 0");
    QCOMPARE(UnscrambleText(scrambled, Key), text);
}

void TestSamples::scrambledTextSurvivesTheStore_data()
{
    QTest::addColumn<QByteArray>("text");
    // Every nonzero byte, including control characters, quotes and '=' that the INI format must
    // escape.
    QTest::newRow("every byte") << everyByte();
    QByteArray reversed = everyByte();
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("every byte reversed") << reversed;
    QTest::newRow("non-ASCII paths")
        << QStringLiteral("/opt/Prögram/Samples/Mélodie.mp3|/opt/Prögram/Samples/日本.mp3")
               .toUtf8();
    // Commas, semicolons, '=', quotes, a backslash, CR/LF and blanks at both ends, all characters
    // that INI quoting and trimming could alter.
    QTest::newRow("separators and quotes") << QByteArray("@a, b;c=\"d\"\\e\r\n f ");
}

void TestSamples::scrambledTextSurvivesTheStore()
{
    QFETCH(QByteArray, text);
    IsolatedSettings isolated;
    // fromLatin1 maps each scrambled byte to one character with the same code, which is how the
    // program stores the snapshot.
    const QString stored = QString::fromLatin1(ScrambleText(text, Key));
    SettingsStore().SaveSetting(QLatin1String(SettingKey::Snapshot), stored);

    // A copy of the file under a new name is parsed afresh, not served from a cache.
    const QString copy = isolated.configFolder() + QStringLiteral("/copy.conf");
    QVERIFY(QFile::copy(isolated.settingsFile(), copy));
    const QString readBack =
        QSettings(copy, QSettings::IniFormat).value(QLatin1String(SettingKey::Snapshot)).toString();
    // The stored string must come back character for character before unscrambling can restore the
    // original bytes.
    QCOMPARE(readBack, stored);
    QCOMPARE(UnscrambleText(readBack.toLatin1(), Key), text);
}

void TestSamples::firstStartRecordsOnce()
{
    Fixture f;
    // b.mp3 is created before A.mp3, yet A.mp3 is expected first, so the record does not follow
    // creation order.
    f.addSamples({QStringLiteral("b.mp3"), QStringLiteral("A.mp3"), QStringLiteral("notes.txt")});
    f.start();
    // Every file is recorded, whatever its extension, in the listing's order.
    const QStringList recorded = {f.sample(QStringLiteral("A.mp3")),
                                  f.sample(QStringLiteral("b.mp3")),
                                  f.sample(QStringLiteral("notes.txt"))};
    // The .txt file is recorded as well, so no extension filter is applied.
    QCOMPARE(f.recordedPaths(), recorded);
    const QString first = f.snapshot();

    // A file added later is neither recorded at the next start nor added by the button.
    f.addSamples({QStringLiteral("c.mp3")});
    f.start();
    // An existing snapshot is left as it is at later starts; c.mp3 is never recorded.
    QCOMPARE(f.snapshot(), first);
    f.pressLoadSamples();
    // The button adds exactly the recorded paths, in recorded order.
    QCOMPARE(f.window->fileList().paths(), recorded);
    QVERIFY(f.dialogs.errorReports().isEmpty());
}

void TestSamples::noSampleFilesAtFirstStart_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("missing folder") << false;
    QTest::newRow("empty folder") << true;
}

void TestSamples::noSampleFilesAtFirstStart()
{
    QFETCH(bool, folderExists);
    Fixture f;
    // Creates only the empty Samples folder.
    if (folderExists)
        f.addSamples({});
    f.start();
    // An empty value is stored, not left absent, when no sample is found.
    QCOMPARE(f.snapshot(), QString());

    f.pressLoadSamples();
    QCOMPARE(f.window->fileList().count(), 0);
    // The folder question is asked even when nothing was added.
    QCOMPARE(f.questionsAsked(), 1);

    // The recording is tried again at the next start.
    f.addSamples({QStringLiteral("late.mp3")});
    f.start();
    // An empty snapshot is not treated as a finished recording, so the next start records the file
    // that appeared since.
    QCOMPARE(f.recordedPaths(), QStringList{f.sample(QStringLiteral("late.mp3"))});
    QVERIFY(f.dialogs.errorReports().isEmpty());
}

void TestSamples::missingSnapshotAddsNothing()
{
    // A window whose start-up never ran: the key is absent when the button reads it.
    Fixture f;
    f.addSamples({QStringLiteral("a.mp3")});
    MainWindow::Environment environment;
    environment.dialogs = &f.dialogs;
    environment.programFolder = f.programFolder;
    MainWindow window(environment);
    // loadSamples is called directly, without startUp, so the snapshot key was never written.
    window.loadSamples();
    QCOMPARE(window.fileList().count(), 0);
    // With no key, nothing is added, no error is reported, and the question is still asked once.
    QCOMPARE(f.questionsAsked(), 1);
    QVERIFY(f.dialogs.errorReports().isEmpty());
}

void TestSamples::pressingTwiceAddsEachFileOnce()
{
    Fixture f;
    f.addSamples({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")});
    f.start();
    // The answers are used in order: No for the first press, Yes for the second.
    f.dialogs.yesNoAnswers.enqueue(false);
    f.dialogs.yesNoAnswers.enqueue(true);

    f.pressLoadSamples();
    // The second press finds both paths already in the list and adds neither.
    f.pressLoadSamples();

    QCOMPARE(f.window->fileList().paths(),
             QStringList({f.sample(QStringLiteral("a.mp3")), f.sample(QStringLiteral("b.mp3"))}));
    // Two questions plus a single openFolder, which comes from the Yes.
    QCOMPARE(f.dialogs.shown.size(), 3);
    for (int i : {0, 1}) {
        QCOMPARE(f.dialogs.shown[i].kind, QStringLiteral("askYesNo"));
        QCOMPARE(f.dialogs.shown[i].title, ApplicationTitle());
        QCOMPARE(f.dialogs.shown[i].text,
                 QStringLiteral("Would you like this software to open the folder where these "
                                "sample files are stored (so that you can view them before "
                                "working with them)?"));
    }
    // Only the Yes opens the folder.
    QCOMPARE(f.dialogs.shown[2].kind, QStringLiteral("openFolder"));
    // The folder is opened with a trailing '/'.
    QCOMPARE(f.dialogs.shown[2].text, f.samplesFolder() + QLatin1Char('/'));
}

void TestSamples::deletedSampleIsSkipped()
{
    Fixture f;
    f.addSamples({QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3")});
    f.start();
    // The deleted file stays in the snapshot, so the button must handle a recorded path that no
    // longer exists.
    QVERIFY(QFile::remove(f.sample(QStringLiteral("b.mp3"))));
    // An entry already in the list is not added a second time.
    f.window->fileList().append(f.sample(QStringLiteral("c.mp3")));

    f.pressLoadSamples();
    // c.mp3 keeps its earlier place and is not added again, b.mp3 is dropped without an error, and
    // a.mp3 is appended after the existing entry.
    QCOMPARE(f.window->fileList().paths(),
             QStringList({f.sample(QStringLiteral("c.mp3")), f.sample(QStringLiteral("a.mp3"))}));
    QVERIFY(f.dialogs.errorReports().isEmpty());
}

void TestSamples::movedProgramFolder()
{
    Fixture f;
    f.addSamples({QStringLiteral("a.mp3")});
    f.start();

    // The program now runs from another folder; the store still names the old one.
    f.programFolder = f.root.path() + QStringLiteral("/moved");
    // The queued Yes answers the question raised by the button press, which makes the window open
    // a folder.
    f.dialogs.yesNoAnswers.enqueue(true);
    f.start();
    f.pressLoadSamples();
    // The added path comes from the snapshot and names the old folder, whose file still exists.
    QCOMPARE(f.window->fileList().paths(),
             QStringList{f.root.path() + QStringLiteral("/program/Samples/a.mp3")});
    QCOMPARE(f.dialogs.shown.last().kind, QStringLiteral("openFolder"));
    // The folder that is opened is taken from the current program folder, not from the snapshot.
    QCOMPARE(f.dialogs.shown.last().text, f.root.path() + QStringLiteral("/moved/Samples/"));
}

void TestSamples::nonAsciiProgramFolder()
{
    Fixture f(QStringLiteral("Prögram Földer ✓"));
    const QStringList names = {QStringLiteral("Mélodie à deux.mp3"),
                               QStringLiteral("日本の歌.mp3")};
    f.addSamples(names);
    f.start();
    f.start(); // the second start reads what the first one stored
    f.pressLoadSamples();
    // The non-ASCII paths make it through UTF-8, scrambling and the store, and come back
    // unchanged.
    QCOMPARE(f.window->fileList().paths(), QStringList({f.sample(names[0]), f.sample(names[1])}));
}

void TestSamples::builtSamplesAreShortMp3Files()
{
    const QDir samples(BuiltProgramFolder() + QStringLiteral("/Samples"));
    // Looks at the folder of the built program, not at a fixture. Only .mp3 files are checked.
    const QStringList names = samples.entryList({QStringLiteral("*.mp3")}, QDir::Files);
    QVERIFY2(names.size() >= 3, qPrintable(samples.path()));
    for (const QString& name : names) {
        QProcess sox;
        // sox must be on the PATH. "--i -D" makes it print only the file's length in seconds.
        sox.start(QStringLiteral("sox"),
                  {QStringLiteral("--i"), QStringLiteral("-D"), samples.filePath(name)});
        QVERIFY(sox.waitForFinished());
        QCOMPARE(sox.exitCode(), 0);
        bool ok = false;
        const double seconds = sox.readAllStandardOutput().trimmed().toDouble(&ok);
        // The file name is the failure message, which shows which sample is too short, too long or
        // unreadable.
        QVERIFY2(ok && seconds >= 2 && seconds <= 10, qPrintable(name));
    }
}

QTEST_MAIN(TestSamples)
#include "tst_samples.moc"
