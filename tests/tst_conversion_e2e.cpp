// "Start Converting" from end to end, on the real window with the real SoX and FFmpeg, on short
// MP3 files the tests make.

#include "app/CaptionProgressBar.h"
#include "app/MainWindow.h"
#include "conversion/BitrateProbe.h"
#include "conversion/ConversionRun.h"
#include "conversion/ToolDeployment.h"
#include "filelist/FileListModel.h"
#include "support/AudioFixtures.h"
#include "support/ConversionFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SameRate = QStringLiteral("Same bit rate as input file");

// One test's world: isolated settings, a work folder, TEMP pointing into it, and the window.
struct World {
    IsolatedSettings settings;
    QTemporaryDir work;
    TempVariable temp{work.filePath(QStringLiteral("tmp"))};
    ScriptedDialogs dialogs;

    World() { QDir().mkpath(work.filePath(QStringLiteral("tmp"))); }

    QString folder(const QString& name) const
    {
        QDir().mkpath(work.filePath(name));
        return work.filePath(name);
    }
    QString privateFolder() const
    {
        return work.filePath(QStringLiteral("tmp/brindlewave-%1").arg(::geteuid()));
    }
};

std::unique_ptr<Form1> openWindow(World& world)
{
    Form1::Environment environment;
    environment.dialogs = &world.dialogs;
    environment.programFolder = BuiltProgramFolder();
    auto form = std::make_unique<Form1>(environment);
    form->Form_Load();
    return form;
}

void choose(Form1& form, int speed, const QString& rate, bool besideSource, const QString& folder)
{
    form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(folder);
    form.findChild<QSlider*>(QStringLiteral("Slider1"))->setValue(speed);
    form.findChild<QComboBox*>(QStringLiteral("Combo1"))->setCurrentText(rate);
    form.findChild<QRadioButton*>(besideSource ? QStringLiteral("Option2")
                                               : QStringLiteral("Option1"))
        ->setChecked(true);
}

QPushButton* startButton(Form1& form)
{
    return form.findChild<QPushButton*>(QStringLiteral("PushButton2"));
}

CaptionProgressBar* progressBar(Form1& form)
{
    return form.findChild<CaptionProgressBar*>(QStringLiteral("ProgressBar1"));
}

// Clicks "Start Converting" and waits for the run to end.
bool convert(Form1& form)
{
    QSignalSpy finished(&form.conversion(), &ConversionRun::finished);
    startButton(form)->click();
    return !finished.isEmpty() || finished.wait(120000);
}

void verifyWindowAtRest(Form1& form)
{
    QVERIFY(!form.conversion().isConverting());
    QCOMPARE(form.MousePointer(), WindowPointer::Default);
    QCOMPARE(progressBar(form)->exactValue(), 0.0);
    QCOMPARE(progressBar(form)->caption(), QStringLiteral("Progress Bar"));
}

void verifyDuration(const QString& path, double expected)
{
    const double actual = durationOf(path);
    QVERIFY2(
        qAbs(actual - expected) <= expected * 0.02,
        qPrintable(QStringLiteral("%1: %2 s, expected %3 s").arg(path).arg(actual).arg(expected)));
}

} // namespace

class ConversionEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void convertsAtChosenSpeedAndRate_data();
    void convertsAtChosenSpeedAndRate();
    void replacesSourceInPlace();
    void upperCaseExtensionKeepsSource();
    void sameNamedSourcesBothSurvive();
    void badInputsFailAlone_data();
    void badInputsFailAlone();
    void readOnlyOutputFolder();
    void progressPerFile();
    void refusesToStart_data();
    void refusesToStart();
    void closingStopsRunningTool();
    void probeReadsBitrate_data();
    void probeReadsBitrate();
};

void ConversionEndToEndTest::convertsAtChosenSpeedAndRate_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("kbps");
    QTest::newRow("64 kbps at 150 %") << 150 << "64 kbps" << 64;
    QTest::newRow("source's rate at 150 %") << 150 << SameRate << 192;
    QTest::newRow("128 kbps at 57 %") << 57 << "128 kbps" << 128;
}

void ConversionEndToEndTest::convertsAtChosenSpeedAndRate()
{
    QFETCH(int, speed);
    QFETCH(QString, rate);
    QFETCH(int, kbps);
    World world;
    const QString source = world.folder("in") + "/song one.mp3";
    QVERIFY(makeMp3(source, 4));
    const QByteArray original = contentOf(source);
    const QString out = world.folder("out");

    auto form = openWindow(world);
    choose(*form, speed, rate, false, out);
    form->fileList().append(source);
    QVERIFY(convert(*form));

    QCOMPARE(world.dialogs.messages(), QStringList({"Done."}));
    QCOMPARE(entriesOf(out), QStringList({"song one.mp3"}));
    verifyDuration(out + "/song one.mp3", durationOf(source) * 100 / speed);
    QCOMPARE(kbpsOf(out + "/song one.mp3"), kbps);
    QCOMPARE(contentOf(source), original);
    verifyWindowAtRest(*form);

    // SoX goes after the run, FFmpeg stays; no probe's capture is left behind.
    QStringList left = entriesOf(world.privateFolder());
    QVERIFY(!left.contains("sox"));
    QVERIFY(left.contains("ffmpeg"));
    QCOMPARE(left.filter(QStringLiteral("out")), QStringList());
}

void ConversionEndToEndTest::replacesSourceInPlace()
{
    World world;
    const QString music = world.folder("music");
    const QString source = music + "/a.mp3";
    QVERIFY(makeMp3(source, 4));
    const double before = durationOf(source);
    QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup));
    // An unrelated file with the name a numbered result would take.
    writeFile(music + "/a1.mp3", "keep me");

    auto form = openWindow(world);
    choose(*form, 150, "64 kbps", true, world.work.filePath("no such folder"));
    form->fileList().append(source);
    QVERIFY(convert(*form));

    QCOMPARE(world.dialogs.messages(), QStringList({"Done."}));
    QCOMPARE(entriesOf(music), QStringList({"a.mp3", "a1.mp3"}));
    QCOMPARE(contentOf(music + "/a1.mp3"), QByteArray("keep me"));
    verifyDuration(source, before / 1.5);
    QCOMPARE(kbpsOf(source), 64);
    QCOMPARE(QFile::permissions(source) & 0x0FFF,
             QFileDevice::Permissions(QFileDevice::ReadUser | QFileDevice::WriteUser |
                                      QFileDevice::ReadGroup));
    verifyWindowAtRest(*form);
}

void ConversionEndToEndTest::upperCaseExtensionKeepsSource()
{
    World world;
    const QString music = world.folder("music");
    QVERIFY(makeMp3(music + "/A.MP3", 4));
    const QByteArray original = contentOf(music + "/A.MP3");

    auto form = openWindow(world);
    choose(*form, 150, "64 kbps", true, QString());
    form->fileList().append(music + "/A.MP3");
    QVERIFY(convert(*form));

    QCOMPARE(world.dialogs.messages(), QStringList({"Done."}));
    QCOMPARE(entriesOf(music), QStringList({"A.MP3", "A.mp3"}));
    QCOMPARE(contentOf(music + "/A.MP3"), original);
    verifyDuration(music + "/A.mp3", durationOf(music + "/A.MP3") / 1.5);
}

void ConversionEndToEndTest::sameNamedSourcesBothSurvive()
{
    World world;
    const QString first = world.folder("a") + "/x.mp3";
    const QString second = world.folder("b") + "/x.mp3";
    QVERIFY(makeMp3(first, 2));
    QVERIFY(makeMp3(second, 3));
    const QString out = world.folder("out");
    writeFile(out + "/x1.mp3", "an unrelated file");

    auto form = openWindow(world);
    choose(*form, 100, "64 kbps", false, out);
    form->fileList().append({first, second, first, second});
    QVERIFY(convert(*form));

    QCOMPARE(world.dialogs.messages(), QStringList({"Done."}));
    QCOMPARE(entriesOf(out), QStringList({"x.mp3", "x1.mp3", "x2.mp3"}));
    QCOMPARE(contentOf(out + "/x1.mp3"), QByteArray("an unrelated file"));
    verifyDuration(out + "/x.mp3", durationOf(first));
    verifyDuration(out + "/x2.mp3", durationOf(second));
}

void ConversionEndToEndTest::badInputsFailAlone_data()
{
    QTest::addColumn<bool>("besideSource");
    QTest::newRow("results beside the sources") << true;
    QTest::newRow("results into a folder") << false;
}

void ConversionEndToEndTest::badInputsFailAlone()
{
    QFETCH(bool, besideSource);
    World world;
    const QString in = world.folder("in");
    const QString out = besideSource ? in : world.folder("out");
    const QString good = in + "/good.mp3";
    const QString odd = in + "/b l \"q\" $HOME `id`; ü é.mp3";
    const QString text = in + "/text.mp3";
    const QString empty = in + "/empty.mp3";
    const QString gone = in + "/gone.mp3";
    const QString locked = in + "/locked.mp3";
    QVERIFY(makeMp3(good, 2));
    QVERIFY(makeMp3(odd, 2));
    QVERIFY(makeMp3(gone, 2));
    QVERIFY(makeMp3(locked, 2));
    writeFile(text, "This is a text file, not an MP3 file.\n");
    writeFile(empty, {});
    QHash<QString, QByteArray> before;
    for (const QString& path : {good, odd, text, empty, locked})
        before.insert(path, contentOf(path));
    QVERIFY(QFile::setPermissions(locked, {}));
    QStringList failing = {text, empty, gone, locked};
    if (readable(locked)) // the file system lets this user read anything
        failing.removeAll(locked);
    const double goodLength = durationOf(good);

    auto form = openWindow(world);
    choose(*form, 150, SameRate, besideSource, out);
    form->fileList().append({text, good, empty, gone, locked, odd});
    QVERIFY(QFile::remove(gone));
    QVERIFY(convert(*form));

    // One box: "Done." and every failed file with SoX's own words.
    QCOMPARE(world.dialogs.shown.size(), 1);
    const QString report = world.dialogs.messages().constFirst();
    QVERIFY2(
        report.startsWith(
            QStringLiteral("Done.\r\n\r\n%1 files could not be converted:").arg(failing.size())),
        qPrintable(report));
    for (const QString& path : failing) {
        QVERIFY2(report.contains("\r\n\r\n" + path + "\r\nsox FAIL formats: can't open input file"),
                 qPrintable(report));
    }
    QVERIFY(!report.contains(good));
    QVERIFY(!report.contains(odd));
    QCOMPARE(world.dialogs.errorReports(), QStringList());

    // The good files are converted, the others are untouched and have no result.
    for (const QString& path : {good, odd}) {
        const QString result = out + "/" + QFileInfo(path).fileName();
        verifyDuration(result, goodLength / 1.5);
        QCOMPARE(kbpsOf(result), 192);
        if (!besideSource)
            QCOMPARE(contentOf(path), before.value(path));
    }
    for (const QString& path : {text, empty})
        QCOMPARE(contentOf(path), before.value(path));
    QVERIFY(!QFile::exists(gone));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(contentOf(locked), before.value(locked));
    QStringList expected = {QFileInfo(odd).fileName(), "empty.mp3", "good.mp3", "locked.mp3",
                            "text.mp3"};
    if (!besideSource) {
        expected = {QFileInfo(odd).fileName(), "good.mp3"};
        if (!failing.contains(locked))
            expected.append("locked.mp3");
    }
    expected.sort();
    QCOMPARE(entriesOf(out), expected);
    verifyWindowAtRest(*form);
}

void ConversionEndToEndTest::readOnlyOutputFolder()
{
    World world;
    const QString source = world.folder("in") + "/a.mp3";
    QVERIFY(makeMp3(source, 2));
    const QString out = world.folder("out");
    QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (QFile(out + "/probe").open(QIODevice::WriteOnly))
        QSKIP("this user may write into read-only folders");

    auto form = openWindow(world);
    choose(*form, 150, "64 kbps", false, out);
    form->fileList().append(source);
    QVERIFY(convert(*form));

    const QStringList messages = world.dialogs.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("Done.\r\n\r\n1 file could not be converted:\r\n\r\n" + source +
                                    "\r\nCannot write in the folder \"" + out + "/\""),
             qPrintable(messages[0]));
    QCOMPARE(entriesOf(out), QStringList());
    QFile::setPermissions(out,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void ConversionEndToEndTest::progressPerFile()
{
    World world;
    const QString in = world.folder("in");
    QStringList sources;
    for (const QString name : {"1.mp3", "2.mp3", "3.mp3", "4.mp3"}) {
        sources.append(in + "/" + name);
        QVERIFY(makeMp3(sources.last(), 1));
    }

    auto form = openWindow(world);
    choose(*form, 150, SameRate, false, world.folder("out"));
    form->fileList().append(sources);
    QSignalSpy values(progressBar(*form), &QProgressBar::valueChanged);
    QVERIFY(convert(*form));

    QList<int> seen;
    for (const QList<QVariant>& change : values)
        seen.append(change.at(0).toInt());
    QCOMPARE(seen, (QList<int>{25, 50, 75, 100, 0}));
    QCOMPARE(world.dialogs.messages(), QStringList({"Done."}));
}

void ConversionEndToEndTest::refusesToStart_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<bool>("besideSource");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty list, missing folder")
        << false << false << false << 100 << "No files added.";
    QTest::newRow("missing folder")
        << true << false << false << 100 << "Folder does not exist. Please select another folder.";
    QTest::newRow("speed 0") << true << true << false << 0
                             << "SoX cannot play a file at 0 % of its speed. Please choose a "
                                "speed above 0 %.";
}

void ConversionEndToEndTest::refusesToStart()
{
    QFETCH(bool, withFile);
    QFETCH(bool, besideSource);
    QFETCH(bool, folderExists);
    QFETCH(int, speed);
    QFETCH(QString, message);
    World world;
    const QString source = world.folder("in") + "/a.mp3";
    writeFile(source, "not converted");

    auto form = openWindow(world);
    choose(*form, speed, "64 kbps", besideSource,
           folderExists ? world.folder("out") : world.work.filePath("missing"));
    if (withFile)
        form->fileList().append(source);
    QVERIFY(convert(*form));

    QCOMPARE(world.dialogs.messages(), QStringList({message}));
    QCOMPARE(world.dialogs.shown.constFirst().title, QStringLiteral("Brindlewave"));
    QVERIFY(!QFile::exists(world.privateFolder()));
    QCOMPARE(entriesOf(world.folder("in")), QStringList({"a.mp3"}));
    QVERIFY(!form->conversion().isConverting());
    QCOMPARE(form->MousePointer(), WindowPointer::Default);
}

void ConversionEndToEndTest::closingStopsRunningTool()
{
    World world;
    const QString music = world.folder("music");
    // SoX waits at a named pipe until it is ended: the run is caught in the middle.
    const QString source = music + "/endless.mp3";
    QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);

    auto form = openWindow(world);
    form->show();
    choose(*form, 150, "64 kbps", true, QString());
    form->fileList().append(source);
    QSignalSpy finished(&form->conversion(), &ConversionRun::finished);
    startButton(*form)->click();
    QTRY_COMPARE(entriesOf(music).size(), 2); // SoX's unfinished output has appeared
    QVERIFY(form->conversion().isConverting());
    QCOMPARE(form->MousePointer(), WindowPointer::Hourglass);

    startButton(*form)->click(); // a second click is ignored
    QCOMPARE(entriesOf(music).size(), 2);

    form->close();
    QVERIFY(finished.wait(10000));
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(entriesOf(music), QStringList({"endless.mp3"}));
    QVERIFY(QFileInfo(source).exists() && !QFileInfo(source).isFile());
    QCOMPARE(world.dialogs.shown.size(), 0);
    QVERIFY(!form->conversion().isConverting());
}

void ConversionEndToEndTest::probeReadsBitrate_data()
{
    QTest::addColumn<QString>("entry"); // empty: GetBitrateOfMP3
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<bool>("probes");
    QTest::newRow("path with blanks") << ""
                                      << "a b.mp3"
                                      << "192" << true;
    QTest::newRow("cover art") << ""
                               << "cover.mp3"
                               << "192" << true;
    QTest::newRow("not an mp3") << ""
                                << "text.mp3"
                                << "" << true;
    QTest::newRow("fixed rate") << "64 kbps"
                                << "a b.mp3"
                                << "64" << false;
    QTest::newRow("no rate, missing file") << "other"
                                           << "missing.mp3"
                                           << "128" << false;
    QTest::newRow("no rate, existing file") << "other"
                                            << "a b.mp3"
                                            << "192" << true;
}

void ConversionEndToEndTest::probeReadsBitrate()
{
    QFETCH(QString, entry);
    QFETCH(QString, file);
    QFETCH(QString, bitrate);
    QFETCH(bool, probes);
    World world;
    const QString in = world.folder("in");
    QVERIFY(makeMp3(in + "/a b.mp3", 2));
    writeFile(in + "/text.mp3", "text\n");
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(in + "/cover.png"));
    QVERIFY(
        runTool("ffmpeg", {"-v", "error", "-i", in + "/a b.mp3", "-i", in + "/cover.png", "-map",
                           "0:a", "-map", "1:v", "-c:a", "copy", "-c:v", "png", "-disposition:v",
                           "attached_pic", "-id3v2_version", "3", in + "/cover.mp3"}));

    const DeployedTools tools = DeployTools();
    BitrateProbe probe(tools, world.dialogs);
    QSignalSpy found(&probe, &BitrateProbe::found);
    QSignalSpy caption(&probe, &BitrateProbe::captionChanged);
    if (entry.isEmpty())
        probe.probeFile(in + "/" + file);
    else
        probe.bitrateFor(entry, in + "/" + file);
    QVERIFY(found.wait(30000));
    QCOMPARE(found.constFirst().constFirst().toString(), bitrate);
    // The probe's capture file is gone once read.
    QCOMPARE(QDir(tools.folder).entryList({"out*"}, QDir::Files), QStringList());
    QCOMPARE(caption.isEmpty(), !probes);
    if (probes)
        QCOMPARE(caption.constLast().constFirst().toString(), QStringLiteral("Progress Bar"));
    QCOMPARE(world.dialogs.shown.size(), 0);
}

QTEST_MAIN(ConversionEndToEndTest)
#include "tst_conversion_e2e.moc"
