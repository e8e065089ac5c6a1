// "Start Converting" from end to end, on the real window with the real SoX and FFmpeg, on short
// MP3 files the tests make.

#include "dialogs/ErrorBox.h"
#include "dialogs/RunReport.h"
#include "engine/list/FileListModel.h"
#include "engine/run/ConversionRun.h"
#include "engine/tags/ConversionRecord.h"
#include "engine/tools/BitrateProbe.h"
#include "engine/tools/ToolDeployment.h"
#include "support/AudioFixtures.h"
#include "support/ConversionFixtures.h"
#include "support/Id3Fixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "window/CaptionProgressBar.h"
#include "window/MainWindow.h"
#include "window/RunEndNotice.h"
#include "window/run/RunBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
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
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <unistd.h>

namespace {

// Drives the main window through whole conversions with the real SoX and FFmpeg, building short
// MP3 sources, setting the window's controls by object name, and then checking the files, the
// dialog texts, the progress bar, the title and the per-user tool folder. Each test builds a World
// first, so settings, the work folder and TEMP belong to that test alone. It then opens the window
// with openWindow(), sets its choices with choose(), fills the file list, and calls convert() or
// clicks Start and Stop itself. Dialogs are scripted, so the boxes a run would show are recorded
// in world.dialogs and compared as text, with their carriage-return line breaks. Results are
// judged by measured length within 2 %, bit rate, rough pitch, and tags read back through TagLib
// and the fixture helpers; SameRate is the combo box text that keeps each source's own bit rate.
const QString SameRate = QStringLiteral("Same bit rate as input file");

// One test's world: isolated settings, a work folder, TEMP pointing into it, and the window.
struct World {
    // Members are built in declaration order, so work exists before temp takes a path inside it;
    // dialogs records every box the window asks for instead of showing it.
    IsolatedSettings settings;
    QTemporaryDir work;
    TempVariable temp{work.filePath(QStringLiteral("tmp"))};
    ScriptedDialogs dialogs;

    // Creates the folder TEMP names once every member is built, so the run has somewhere to put
    // its per-user tool folder.
    World() { QDir().mkpath(work.filePath(QStringLiteral("tmp"))); }

    // Makes the folder with any missing parents and returns its path; calling it again for the
    // same name returns the same path, which tests rely on to reach folders such as "in" and "out"
    // again, e.g. folder("Books/Book 3") creates both levels.
    QString folder(const QString& name) const
    {
        QDir().mkpath(work.filePath(name));
        return work.filePath(name);
    }
    // Path of the per-user folder under TEMP that holds the deployed tools, suffixed with the
    // effective user id; it is only computed, never created, so tests can check that it is missing
    // or block it with a plain file.
    QString privateFolder() const
    {
        return work.filePath(QStringLiteral("tmp/brindlewave-%1").arg(::geteuid()));
    }
};

// Keeps the notices the window asks the desktop for.
struct RecordingNotifier : RunEndNotifier {
    // Each entry is the summary and body joined by one blank, so runEndNotice can compare whole
    // sentences such as "Done. 2 of 2 files converted."
    QStringList notices;
    void notify(const QString& summary, const QString& body) override
    {
        notices.append(summary + ' ' + body);
    }
};

// The environment is taken by value, so callers may preset fields such as the notifier or the
// clock; the dialogs and the program folder are always overwritten, so every window uses the
// world's scripted dialogs and the built program's folder, and startUp() has run before the window
// is handed back.
std::unique_ptr<MainWindow> openWindow(World& world, MainWindow::Environment environment = {})
{
    environment.dialogs = &world.dialogs;
    environment.programFolder = BuiltProgramFolder();
    auto form = std::make_unique<MainWindow>(environment);
    form->startUp();
    return form;
}

// Sets the choices through the widgets' object names: the output folder text, the speed slider in
// percent, the bit rate by its visible text, and the radio button, Option2 for results beside each
// source and Option1 for results in the folder. The folder text is set even when beside-source
// results leave it unused, and some tests pass a missing path on purpose.
void choose(MainWindow& form, int speed, const QString& rate, bool besideSource,
            const QString& folder)
{
    form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(folder);
    form.findChild<QSlider*>(QStringLiteral("Slider1"))->setValue(speed);
    form.findChild<QComboBox*>(QStringLiteral("Combo1"))->setCurrentText(rate);
    form.findChild<QRadioButton*>(besideSource ? QStringLiteral("Option2")
                                               : QStringLiteral("Option1"))
        ->setChecked(true);
}

// PushButton2 is the button the tests click to start a run and PushButton8 the one they click to
// stop it; a renamed control would make findChild return null.
QPushButton* startButton(MainWindow& form)
{
    return form.findChild<QPushButton*>(QStringLiteral("PushButton2"));
}

QPushButton* stopButton(MainWindow& form)
{
    return form.findChild<QPushButton*>(QStringLiteral("PushButton8"));
}

CaptionProgressBar* progressBar(MainWindow& form)
{
    return form.findChild<CaptionProgressBar*>(QStringLiteral("ProgressBar1"));
}

// Clicks "Start Converting" and waits for the run to end.
bool convert(MainWindow& form)
{
    // The spy is made before the click because a run that ends inside click(), such as a refused
    // one, has already emitted finished; isEmpty catches that case, since wait() only returns on a
    // later emission. Otherwise it waits up to 120 s and returns false on a timeout.
    QSignalSpy finished(&form.conversion(), &ConversionRun::finished);
    startButton(form)->click();
    return !finished.isEmpty() || finished.wait(120000);
}

void verifyWindowAtRest(MainWindow& form)
{
    // The idle state every run must return to: no conversion, Stop disabled, the arrow pointer,
    // the bar at exactly 0, and its caption back to the default text.
    QVERIFY(!form.conversion().isConverting());
    QVERIFY(!stopButton(form)->isEnabled());
    QCOMPARE(form.pointer(), WindowPointer::Arrow);
    QCOMPARE(progressBar(form)->exactValue(), 0.0);
    QCOMPARE(progressBar(form)->caption(), QStringLiteral("Progress Bar"));
}

void verifyDuration(const QString& path, double expected)
{
    // The tolerance is 2 % of the expected length: 4 s at 150 % expects 2.667 s and accepts 2.613
    // s to 2.720 s.
    const double actual = durationOf(path);
    QVERIFY2(
        qAbs(actual - expected) <= expected * 0.02,
        qPrintable(QStringLiteral("%1: %2 s, expected %3 s").arg(path).arg(actual).arg(expected)));
}

// The hidden partial results in folder that hold some of SoX's output.
int writtenPartials(const QString& folder)
{
    // Only non-empty hidden files count, so a partial that SoX has opened but not yet written to
    // does not end a wait for SoX to be writing.
    int written = 0;
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList({".brindlewave-*"}, QDir::Files | QDir::Hidden))
        written += entry.size() > 0 ? 1 : 0;
    return written;
}

// Whether a frame, as framesOf() or timedTagOf() give it, is a conversion's record.
bool isRecordFrame(const QString& frame)
{
    // The match is made on the hex form of the record's description, as the frame text carries it;
    // any other user text frame is not a record.
    return frame.startsWith("TXXX ") &&
           frame.contains(QString::fromLatin1(QByteArray("Brindlewave conversion").toHex()));
}

// What the tags of a file hold, to compare a result with its source.
struct TagsRead {
    QByteArray opening;  // "ID3" and the major version; empty without an ID3v2 tag
    QStringList frames;  // as framesOf() gives them, but the length frame and the record
    QStringList lengths; // the length frame's text
    QByteArray cover;
    QByteArray id3v1;
    std::optional<ConversionRecord> record;
};

// Reads a file's tags in the shape the comparisons need: the first four bytes when it begins with
// an ID3v2 header; the frames without their four-letter ID and the following blank, with record
// frames dropped and TLEN kept apart; the conversion record; the cover bytes; and the last 128
// bytes when they start with "TAG".
TagsRead tagsOf(const QString& path)
{
    const QByteArray bytes = contentOf(path);
    TagsRead tags;
    tags.opening = bytes.startsWith("ID3") ? bytes.left(4) : QByteArray();
    for (const QString& frame : Id3Fixture::framesOf(path)) {
        if (!isRecordFrame(frame))
            (frame.startsWith("TLEN ") ? tags.lengths : tags.frames).append(frame.mid(5));
    }
    tags.record = ConversionRecord::readFrom(path);
    tags.cover = Id3Fixture::coverOf(path);
    // An ID3v1 tag is a fixed 128-byte block at the very end, so a file that ends in audio gives
    // an empty value here.
    tags.id3v1 = bytes.right(128).startsWith("TAG") ? bytes.right(128) : QByteArray();
    return tags;
}

// A source tagged by TagLib itself, as a tag editor would.
bool tagWithTagLib(const QString& path)
{
    using namespace Id3Fixture;
    namespace ID3v2 = TagLib::ID3v2;
    // Writes the tag through TagLib's own code, so the converter must carry frames laid out by
    // TagLib, not only those built byte by byte by the fixtures.
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    // true makes TagLib create an ID3v2 tag when the file has none; this source starts as bare
    // audio.
    ID3v2::Tag* tag = file.ID3v2Tag(true);
    tag->setTitle(text(QStringLiteral("Ünïcode")));
    tag->setComment(text(QStringLiteral("Ein Kommentar")));
    // The tag takes ownership of each frame passed to addFrame, so these frames are not deleted
    // here.
    auto* user = new ID3v2::UserTextIdentificationFrame(TagLib::String::UTF16);
    user->setDescription("MOOD");
    user->setText(text(QStringLiteral("ruhig")));
    tag->addFrame(user);
    // TLEN holds a length in milliseconds; 2000 matches the 2-second audio this is used on, and
    // the result must carry its own shorter length instead.
    auto* length = new ID3v2::TextIdentificationFrame("TLEN", TagLib::String::Latin1);
    length->setText("2000");
    tag->addFrame(length);
    auto* cover = new ID3v2::AttachedPictureFrame;
    cover->setMimeType("image/png");
    cover->setPicture(TagLib::ByteVector(png().constData(), png().size()));
    tag->addFrame(cover);
    file.ID3v1Tag(true)->setTitle("Title in ID3v1");
    // AllTags writes both ID3v1 and ID3v2, StripOthers drops any other tag kind, and v3 makes the
    // ID3v2 tag version 2.3, which the result must keep.
    return file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripOthers, ID3v2::v3);
}

} // namespace

// Each private slot is one test; a slot ending in _data adds the rows for the slot of the same
// name, which reads each row's values with QFETCH and runs once per row.
class ConversionEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void convertsAtChosenSpeedAndRate_data();
    void convertsAtChosenSpeedAndRate();
    void replacesSourceInPlace();
    void upperCaseExtensionKeepsSource();
    void namesAreNeverPatterns_data();
    void namesAreNeverPatterns();
    void sameNamedSourcesBothSurvive();
    void badInputsFailAlone_data();
    void badInputsFailAlone();
    void readOnlyOutputFolder();
    void unremovablePartialIsNamed();
    void progressPerFile();
    void refusesToStart_data();
    void refusesToStart();
    void undeployableToolsAreReported();
    void closingStopsRunningTool();
    void probeReadsBitrate_data();
    void probeReadsBitrate();
    void stopEndsRun_data();
    void stopEndsRun();
    void keepPitch_data();
    void keepPitch();
    void tagsSurviveRun_data();
    void tagsSurviveRun();
    void timesFollowSpeed_data();
    void timesFollowSpeed();
    void keptTreeIsSkippedTheSecondTime_data();
    void keptTreeIsSkippedTheSecondTime();
    void runEndNotice_data();
    void runEndNotice();
};

// kbps is the rate the result must have: the source's own 192 kbps for SameRate, or 128 kbps when
// 144 kbps is asked for, a rate that MP3 lacks at 48 kHz; only that row expects a note.
void ConversionEndToEndTest::convertsAtChosenSpeedAndRate_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<QString>("note"); // of the box and the entry, on a rate the MP3 cannot have
    QTest::newRow("64 kbps at 150 %") << 150 << "64 kbps" << 64 << QString();
    QTest::newRow("source's rate at 150 %") << 150 << SameRate << 192 << QString();
    QTest::newRow("128 kbps at 57 %") << 57 << "128 kbps" << 128 << QString();
    QTest::newRow("144 kbps, which MP3 at 48 kHz lacks")
        << 150 << "144 kbps" << 128
        << QStringLiteral("Converted at 128 kbps: MP3 at 48 kHz has no 144 kbps.");
}

// Converts one 4-second source into a separate folder, then checks the end box, the list entry's
// tooltip, the result's name, length and bit rate, that the source is byte for byte unchanged, and
// what the run left in the per-user tool folder.
void ConversionEndToEndTest::convertsAtChosenSpeedAndRate()
{
    QFETCH(int, speed);
    QFETCH(QString, rate);
    QFETCH(int, kbps);
    QFETCH(QString, note);
    World world;
    const QString source = world.folder("in") + "/song one.mp3";
    QVERIFY(makeMp3(source, 4));
    const QByteArray original = contentOf(source);
    const QString out = world.folder("out");

    auto form = openWindow(world);
    choose(*form, speed, rate, false, out);
    form->fileList().append(source);
    QVERIFY(convert(*form));

    // The note appears in the end box after a sentence counting the files and the source's path,
    // and again as the tooltip's second line.
    const QString done = note.isEmpty() ? QStringLiteral("Done.")
                                        : "Done.\r\n\r\n1 file was converted at another bit "
                                          "rate than the one asked for:\r\n\r\n" +
                                              source + "\r\n" + note;
    QCOMPARE(world.dialogs.messages(), QStringList({done}));
    const QString tooltip = form->fileList().index(0).data(Qt::ToolTipRole).toString();
    // section('\n', 1) is everything after the tooltip's first line, which is empty when no note
    // was added.
    QCOMPARE(tooltip.section('\n', 1), note);
    QCOMPARE(entriesOf(out), QStringList({"song one.mp3"}));
    // The expected length is the source's scaled by 100/speed: 4 s at 57 % gives about 7.02 s.
    verifyDuration(out + "/song one.mp3", durationOf(source) * 100 / speed);
    QCOMPARE(kbpsOf(out + "/song one.mp3"), kbps);
    QCOMPARE(contentOf(source), original);
    verifyWindowAtRest(*form);

    // SoX goes after the run, FFmpeg stays; no probe's capture is left behind.
    QStringList left = entriesOf(world.privateFolder());
    QVERIFY(!left.contains("sox"));
    QVERIFY(left.contains("ffmpeg"));
    // filter() matches "out" anywhere in a name, case-sensitively, so any leftover capture file
    // fails the check.
    QCOMPARE(left.filter(QStringLiteral("out")), QStringList());
}

// Converts in place and checks that the result takes the source's name and permission bits, that a
// neighbour named like a numbered result keeps its content, and that the folder text is ignored
// when results go beside the source.
void ConversionEndToEndTest::replacesSourceInPlace()
{
    World world;
    const QString music = world.folder("music");
    const QString source = music + "/a.mp3";
    QVERIFY(makeMp3(source, 4));
    const double before = durationOf(source);
    // Mode 0640 is set, so the check below can show that the replaced file keeps it rather than
    // getting default bits.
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
    // Masking with 0x0FFF drops Qt's Owner bits and keeps the User, Group and Other bits; for a
    // file the test user owns, the User bits mirror the Owner bits set above, so this checks the
    // same 0640.
    QCOMPARE(QFile::permissions(source) & 0x0FFF,
             QFileDevice::Permissions(QFileDevice::ReadUser | QFileDevice::WriteUser |
                                      QFileDevice::ReadGroup));
    verifyWindowAtRest(*form);
}

// Each pair has two names of equal length and sources of equal length, so only the pitch can tell
// which file was converted; every pair runs both in place and into a folder.
void ConversionEndToEndTest::namesAreNeverPatterns_data()
{
    // A source whose name a pattern would read as its neighbour's, both of the same length.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("neighbour");
    QTest::addColumn<bool>("inPlace");
    const QList<std::pair<const char*, std::pair<QString, QString>>> names{
        {"brackets", {"ch[1].mp3", "ch1.mp3"}},
        {"question mark", {"a?.mp3", "ab.mp3"}},
        {"star", {"a*.mp3", "ab.mp3"}},
        {"braces", {"{a,b}.mp3", "a.mp3"}},
        {"brackets in a folder", {"Season [2]/01.mp3", "Season 2/01.mp3"}},
    };
    for (const auto& [row, files] : names) {
        QTest::addRow("%s, in place", row) << files.first << files.second << true;
        QTest::addRow("%s, to a folder", row) << files.first << files.second << false;
    }
}

// SoX would read "[", "?", "*" and "{" as a pattern and convert, or replace in place, whichever
// file matches it.
void ConversionEndToEndTest::namesAreNeverPatterns()
{
    QFETCH(QString, source);
    QFETCH(QString, neighbour);
    QFETCH(bool, inPlace);
    World world;
    const QString music = world.folder("music");
    const QString sourcePath = music + '/' + source;
    const QString neighbourPath = music + '/' + neighbour;
    QVERIFY(QDir().mkpath(QFileInfo(sourcePath).path()));
    QVERIFY(QDir().mkpath(QFileInfo(neighbourPath).path()));
    // The neighbour is a 1000 Hz tone and the source a 440 Hz tone, both 4 s long; had the
    // neighbour been converted, 150 % would raise it to about 1500 Hz rather than 660 Hz.
    QVERIFY(makeToneSequenceMp3(neighbourPath, {{4.0, 1000}}));
    QVERIFY(makeMp3(sourcePath, 4)); // 440 Hz
    const QByteArray neighbourBefore = contentOf(neighbourPath);
    const double length = durationOf(sourcePath);
    // Confirms the two lengths match, so the duration check below cannot tell the files apart.
    QVERIFY(qAbs(durationOf(neighbourPath) - length) < 0.1);

    // The output folder's own name holds brackets too, so the result's path must also be taken
    // literally.
    const QString out = world.folder("out [x]");
    auto form = openWindow(world);
    choose(*form, 150, "64 kbps", inPlace, out);
    form->fileList().append(sourcePath);
    QVERIFY(convert(*form));

    QCOMPARE(world.dialogs.messages(), QStringList({"Done."}));
    const QString result = inPlace ? sourcePath : out + '/' + QFileInfo(sourcePath).fileName();
    verifyDuration(result, length / 1.5);
    const int measured = roughFrequencyOf(result);
    // 440 Hz at 150 % without keeping the pitch gives 660 Hz; the 33 Hz margin is 5 %.
    QVERIFY2(qAbs(measured - 660) <= 33, qPrintable(QStringLiteral("%1 Hz").arg(measured)));
    QCOMPARE(contentOf(neighbourPath), neighbourBefore);
}

// With results beside the source, A.MP3 gets a result named A.mp3: a name that differs only in the
// case of its extension is a separate file, so the source is kept and the result sits beside it.
void ConversionEndToEndTest::upperCaseExtensionKeepsSource()
{
    World world;
    const QString music = world.folder("music");
    QVERIFY(makeMp3(music + "/A.MP3", 4));
    const QByteArray original = contentOf(music + "/A.MP3");

    auto form = openWindow(world);
    // The folder text is left empty because beside-source results do not use it.
    choose(*form, 150, "64 kbps", true, QString());
    form->fileList().append(music + "/A.MP3");
    QVERIFY(convert(*form));

    QCOMPARE(world.dialogs.messages(), QStringList({"Done."}));
    QCOMPARE(entriesOf(music), QStringList({"A.MP3", "A.mp3"}));
    QCOMPARE(contentOf(music + "/A.MP3"), original);
    verifyDuration(music + "/A.mp3", durationOf(music + "/A.MP3") / 1.5);
}

// Two sources share a name in different folders, and each is listed twice, into a folder that
// already holds x1.mp3. The first result takes x.mp3, the numbered name passes over the taken
// x1.mp3 and the second lands in x2.mp3, while the repeated entries add no further files.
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
    // Speed 100 keeps the length, so each result is matched to its own source by its length of 2 s
    // or 3 s.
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

// Lists six sources of which only two are sound: a text file, an empty file, one deleted after
// being listed, one without any permission, and one whose name carries quotes, a variable, a
// command substitution, a semicolon and non-ASCII letters. Each bad one must fail on its own with
// SoX's message while the others convert.
void ConversionEndToEndTest::badInputsFailAlone()
{
    QFETCH(bool, besideSource);
    World world;
    const QString in = world.folder("in");
    const QString out = besideSource ? in : world.folder("out");
    const QString good = in + "/good.mp3";
    // Had this name reached a shell, the quotes, $HOME and `id` would have been expanded and the
    // file not found; it must convert like good.mp3.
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
    // No permission bits at all; a user who can read it anyway, such as the superuser, gets it
    // converted, so it is dropped from the expected failures.
    QVERIFY(QFile::setPermissions(locked, {}));
    QStringList failing = {text, empty, gone, locked};
    if (readable(locked)) // the file system lets this user read anything
        failing.removeAll(locked);
    const double goodLength = durationOf(good);

    auto form = openWindow(world);
    choose(*form, 150, SameRate, besideSource, out);
    form->fileList().append({text, good, empty, gone, locked, odd});
    // Removed after it is listed, so the run meets a file that is gone.
    QVERIFY(QFile::remove(gone));
    QVERIFY(convert(*form));

    // One box: "Done." and every failed file with SoX's own words.
    QCOMPARE(world.dialogs.shown.size(), 1);
    const QString report = world.dialogs.messages().constFirst();
    // The count follows the failures: 4, or 3 when the locked file turned out to be readable.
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
    // The text and empty files fail, so even beside the sources they must still hold their old
    // bytes.
    for (const QString& path : {text, empty})
        QCOMPARE(contentOf(path), before.value(path));
    QVERIFY(!QFile::exists(gone));
    // Read and write access is given back, so the content can be compared and the folder removed
    // afterwards.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(contentOf(locked), before.value(locked));
    // Beside the sources, out is the input folder, so it lists every source still there, without
    // gone.mp3; into a folder only the two sound results appear, plus locked.mp3 when the user
    // could read it.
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
    // The folder is made readable and searchable only by its owner; if a probe file can still be
    // opened for writing, the user bypasses permissions and the test is skipped.
    QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (QFile(out + "/probe").open(QIODevice::WriteOnly))
        QSKIP("this user may write into read-only folders");

    auto form = openWindow(world);
    choose(*form, 150, "64 kbps", false, out);
    form->fileList().append(source);
    QVERIFY(convert(*form));

    const QStringList messages = world.dialogs.messages();
    QCOMPARE(messages.size(), 1);
    // The failure text must name the folder with a trailing slash, and nothing may be written into
    // it.
    QVERIFY2(messages[0].startsWith("Done.\r\n\r\n1 file could not be converted:\r\n\r\n" + source +
                                    "\r\nCannot write in the folder \"" + out + "/\""),
             qPrintable(messages[0]));
    QCOMPARE(entriesOf(out), QStringList());
    // Write permission is restored so QTemporaryDir can remove the folder.
    QFile::setPermissions(out,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// An output folder made read-only while SoX writes keeps the unfinished result: the box that ends
// the run names it, so that the user can delete it.
void ConversionEndToEndTest::unremovablePartialIsNamed()
{
    World world;
    const QString out = world.folder("out");
    // First tests whether this user bypasses folder permissions, then gives write access back so
    // SoX can create its partial; the folder becomes read-only only once the partial exists.
    QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const bool writable = QFile(out + "/probe").open(QIODevice::WriteOnly);
    QFile::remove(out + "/probe");
    QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner));
    if (writable)
        QSKIP("this user may write into read-only folders");
    // MP3 frames of a headerless CBR file can be strung together: 10 minutes of audio.
    const QString source = world.folder("in") + "/long.mp3";
    // The 64 kbps input keeps the long source small on disk while still giving SoX minutes of
    // work.
    QVERIFY(makeMp3(world.work.filePath("4 s.mp3"), 4, 64));
    writeFile(source, contentOf(world.work.filePath("4 s.mp3")).repeated(150));

    auto form = openWindow(world);
    choose(*form, 150, "64 kbps", false, out);
    form->fileList().append(source);
    QSignalSpy finished(&form->conversion(), &ConversionRun::finished);
    startButton(*form)->click();
    // Waits up to 20 s for exactly one non-empty hidden partial, then takes its name from the
    // folder, which holds nothing else at this point.
    QTRY_COMPARE_WITH_TIMEOUT(writtenPartials(out), 1, 20000);
    const QString partial = out + '/' + entriesOf(out).first();
    // Making the folder read-only before Stop keeps the run from deleting the partial, which the
    // end box must then report.
    QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    stopButton(*form)->click();
    QVERIFY(!finished.isEmpty() || finished.wait(20000));
    QFile::setPermissions(out,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The box must say 0 of 1 converted and give the partial's full path.
    QCOMPARE(world.dialogs.messages(),
             QStringList("Stopped.\r\n0 of 1 file was converted.\r\n\r\n"
                         "1 unfinished result could not be removed; delete it:\r\n\r\n" +
                         partial));
    QCOMPARE(entriesOf(out), QStringList{QFileInfo(partial).fileName()});
    verifyWindowAtRest(*form);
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
    // The spy records every value the bar takes; with four files each finished file adds 25, and
    // the bar goes back to 0 at the end.
    QSignalSpy values(progressBar(*form), &QProgressBar::valueChanged);
    QVERIFY(convert(*form));

    QList<int> seen;
    for (const QList<QVariant>& change : values)
        seen.append(change.at(0).toInt());
    // No values in between are allowed, so the bar moves only when a file ends: 25, 50, 75, 100,
    // then 0.
    QCOMPARE(seen, (QList<int>{25, 50, 75, 100, 0}));
    QCOMPARE(world.dialogs.messages(), QStringList({"Done."}));
}

void ConversionEndToEndTest::refusesToStart_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<bool>("besideSource");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("keepPitch");
    QTest::addColumn<QString>("message");
    // An empty list is reported before a missing folder; in the speed rows results go beside the
    // sources, so the missing folder does not matter and the speed check decides.
    QTest::newRow("empty list, missing folder")
        << false << false << false << 100 << false << "No files added.";
    QTest::newRow("missing folder") << true << false << false << 100 << false
                                    << "Folder does not exist. Please select another folder.";
    QTest::newRow("speed 0") << true << true << false << 0 << false
                             << "SoX cannot play a file at 0 % of its speed. Please choose a "
                                "speed above 0 %.";
    QTest::newRow("speed 0 keeping the pitch")
        << true << true << false << 0 << true
        << "SoX cannot play a file at 0 % of its speed. Please choose a speed above 0 %.";
    QTest::newRow("pitch kept below 10 %")
        << true << true << false << 9 << true
        << "SoX cannot keep the pitch below 10 % of the speed. Please choose a higher speed, or "
           "clear \"Keep pitch\".";
}

void ConversionEndToEndTest::refusesToStart()
{
    QFETCH(bool, withFile);
    QFETCH(bool, besideSource);
    QFETCH(bool, folderExists);
    QFETCH(int, speed);
    QFETCH(bool, keepPitch);
    QFETCH(QString, message);
    World world;
    const QString source = world.folder("in") + "/a.mp3";
    // The source is text; it is never converted, because every row is refused before a file
    // begins.
    writeFile(source, "not converted");

    auto form = openWindow(world);
    choose(*form, speed, "64 kbps", besideSource,
           folderExists ? world.folder("out") : world.work.filePath("missing"));
    form->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(keepPitch);
    if (withFile)
        form->fileList().append(source);
    // convert() still returns true, because a refused run emits finished too.
    QVERIFY(convert(*form));

    QCOMPARE(world.dialogs.messages(), QStringList({message}));
    QCOMPARE(world.dialogs.shown.constFirst().title, QStringLiteral("Brindlewave"));
    // No tools were deployed: the per-user folder is never created for a refused run.
    QVERIFY(!QFile::exists(world.privateFolder()));
    QCOMPARE(entriesOf(world.folder("in")), QStringList({"a.mp3"}));
    QVERIFY(!form->conversion().isConverting());
    QCOMPARE(form->pointer(), WindowPointer::Arrow);
    QVERIFY(!stopButton(*form)->isEnabled());
}

// Tools that cannot be put in place end the run before any file begins: one error box tells why
// and where it failed, no file is touched and the window is at rest again.
void ConversionEndToEndTest::undeployableToolsAreReported()
{
    World world;
    const QString source = world.folder("in") + "/a.mp3";
    writeFile(source, "not converted");
    // A plain file where the per-user tool folder should be makes deployment fail before any
    // source is opened.
    writeFile(world.privateFolder(), "not a folder");

    auto form = openWindow(world);
    choose(*form, 150, "64 kbps", false, world.folder("out"));
    form->fileList().append(source);
    QVERIFY(convert(*form));

    QCOMPARE(world.dialogs.shown.size(), 1);
    const ScriptedDialogs::Shown& box = world.dialogs.shown.constFirst();
    QCOMPARE(box.title, QStringLiteral("Application Error"));
    QCOMPARE(box.icon, Dialogs::Icon::Warning);
    // The box text is compared verbatim, including its location line and closing request, with the
    // blocked path filled in.
    QCOMPARE(box.text,
             QStringLiteral("The temporary folder \"%1\" cannot be used: it is not a folder. "
                            "Remove it, or set TEMP to another folder.\r\nin "
                            "Corvatune2021/08/31.Form1.PushButton2_Click at line 110\r\rPlease "
                            "email screenshot of this message to support@brindlewave.example")
                 .arg(world.privateFolder()));
    QCOMPARE(entriesOf(world.folder("in")), QStringList({"a.mp3"}));
    QCOMPARE(entriesOf(world.folder("out")), QStringList());
    verifyWindowAtRest(*form);
}

void ConversionEndToEndTest::closingStopsRunningTool()
{
    World world;
    const QString music = world.folder("music");
    // Ten minutes of audio keep SoX busy while the window closes: the run is caught in the middle.
    const QString source = music + "/endless.mp3";
    QVERIFY(makeMp3(world.work.filePath("4 s.mp3"), 4));
    const QByteArray audio = contentOf(world.work.filePath("4 s.mp3")).repeated(150);
    writeFile(source, audio);

    auto form = openWindow(world);
    form->show();
    choose(*form, 150, "64 kbps", true, QString());
    form->fileList().append(source);
    QSignalSpy finished(&form->conversion(), &ConversionRun::finished);
    startButton(*form)->click();
    // The two entries are the source and SoX's in-place partial; at this point the run is mid-file
    // and the pointer shows the hourglass.
    QTRY_COMPARE(entriesOf(music).size(), 2); // SoX's unfinished output has appeared
    QVERIFY(form->conversion().isConverting());
    QCOMPARE(form->pointer(), WindowPointer::Hourglass);

    // A second Start while converting must not begin another job, so no second partial appears.
    startButton(*form)->click(); // a second click is ignored
    QCOMPARE(entriesOf(music).size(), 2);

    // Closing during a run must stop SoX and end the run within 10 s, remove the partial, leave
    // the source byte for byte as it was and show no box; the window hides afterwards.
    form->close();
    QVERIFY(finished.wait(10000));
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(entriesOf(music), QStringList({"endless.mp3"}));
    QCOMPARE(contentOf(source), audio);
    QCOMPARE(world.dialogs.shown.size(), 0);
    QVERIFY(!form->conversion().isConverting());
}

void ConversionEndToEndTest::probeReadsBitrate_data()
{
    QTest::addColumn<QString>("file");
    // bitrate is the expected text of the probe's answer: 192 for readable MP3 files, empty when
    // none is found.
    QTest::addColumn<QString>("bitrate");
    // clang-format off
    QTest::newRow("path with blanks") << "a b.mp3" << "192";
    QTest::newRow("cover art") << "cover.mp3" << "192";
    QTest::newRow("not an mp3") << "text.mp3" << "";
    // clang-format on
}

void ConversionEndToEndTest::probeReadsBitrate()
{
    QFETCH(QString, file);
    QFETCH(QString, bitrate);
    World world;
    const QString in = world.folder("in");
    QVERIFY(makeMp3(in + "/a b.mp3", 2));
    writeFile(in + "/text.mp3", "text\n");
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(in + "/cover.png"));
    // FFmpeg copies the audio unchanged and adds the PNG as an attached picture in an ID3v2.3 tag,
    // so cover.mp3 differs from "a b.mp3" only by its cover.
    QVERIFY(
        runTool("ffmpeg", {"-v", "error", "-i", in + "/a b.mp3", "-i", in + "/cover.png", "-map",
                           "0:a", "-map", "1:v", "-c:a", "copy", "-c:v", "png", "-disposition:v",
                           "attached_pic", "-id3v2_version", "3", in + "/cover.mp3"}));

    // The probe runs without the window, using tools deployed for the test; unexpected failures
    // become error boxes in the scripted dialogs, which must stay empty.
    const DeployedTools tools = DeployTools();
    BitrateProbe probe(tools);
    connect(&probe, &BitrateProbe::unexpectedFailure, ErrorBoxSink(world.dialogs));
    QSignalSpy found(&probe, &BitrateProbe::found);
    RunBar bar;
    // The bar is fed the probe's waiting ticks and its end as a probing step for row 0, so the
    // caption can be checked to return to idle.
    connect(&probe, &BitrateProbe::waiting, &bar, [&bar](int ticks) {
        bar.wait(0, {FileWait::Step::Probing, ticks});
    });
    connect(&probe, &BitrateProbe::waitEnded, &bar, [&bar] {
        bar.wait(0, {FileWait::Step::Probing, 0, true});
    });
    QSignalSpy caption(&bar, &RunBar::captionChanged);
    probe.probeFile(in + "/" + file);
    QVERIFY(found.wait(30000));
    // found carries std::optional<int>; no value means no bit rate was read, which becomes the
    // empty string of the text-file row.
    const auto kbps = found.constFirst().constFirst().value<std::optional<int>>();
    QCOMPARE(kbps ? QString::number(*kbps) : QString(), bitrate);
    // The probe's capture file is gone once read.
    QCOMPARE(QDir(tools.folder).entryList({"out*"}, QDir::Files), QStringList());
    QVERIFY(!caption.isEmpty());
    QCOMPARE(caption.constLast().constFirst().toString(), QString()); // idle
    QCOMPARE(world.dialogs.shown.size(), 0);
}

void ConversionEndToEndTest::stopEndsRun_data()
{
    // Sources by kind: "good" lasts 1 s; "long" lasts 10 minutes, so SoX is still writing it
    // when the test acts; "bad" is a text file SoX fails on at once.
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QString>("rate");
    // Stop is pressed (twice) when this many files have ended; 0: as soon as SoX is writing every
    // long source.
    QTest::addColumn<int>("stopAfter");
    QTest::addColumn<bool>("closes");      // the window is closed instead
    QTest::addColumn<QList<int>>("begun"); // the rows whose files begin, in that order
    QTest::addColumn<int>("converted");

    // With several jobs the longest files begin first: the long sources, then the good ones, then
    // the text file, which is the smallest.
    const QString fixed = QStringLiteral("64 kbps");
    // clang-format off
    QTest::newRow("at the source's own rate") << QStringList{"bad", "good", "long", "good"} << 1 << false << SameRate << 0 << false << QList<int>{0, 1, 2} << 1;
    QTest::newRow("while SoX runs") << QStringList{"good", "long", "good"} << 1 << false << fixed << 0 << false << QList<int>{0, 1} << 1;
    QTest::newRow("between two files") << QStringList{"good", "good", "good"} << 1 << false << fixed << 1 << false << QList<int>{0} << 1;
    // Three jobs begin both long files, then the two good ones, then the text file; Stop comes
    // once the two good files and the bad one have ended, so 2 are converted.
    QTest::newRow("several jobs running") << QStringList{"good", "bad", "long", "long", "good"} << 3 << false << fixed << 3 << false << QList<int>{2, 3, 0, 4, 1} << 2;
    QTest::newRow("several jobs, all long") << QStringList{"good", "long", "long", "long", "good"} << 3 << false << fixed << 0 << false << QList<int>{1, 2, 3} << 0;
    QTest::newRow("in place") << QStringList{"good", "long", "good"} << 1 << true << fixed << 0 << false << QList<int>{0, 1} << 1;
    // Stop comes as the second and last file ends, so the run may report either Done. or Stopped.,
    // with 2 converted either way.
    QTest::newRow("as the last file ends") << QStringList{"good", "good"} << 2 << false << fixed << 2 << false << QList<int>{0, 1} << 2;
    // Two jobs begin the long file first; the window is closed when the good file ends, so 1 is
    // converted and no box appears.
    QTest::newRow("closing the window") << QStringList{"good", "long"} << 2 << false << fixed << 1 << true << QList<int>{1, 0} << 1;
    // clang-format on
}

void ConversionEndToEndTest::stopEndsRun()
{
    QFETCH(QStringList, kinds);
    QFETCH(int, jobs);
    QFETCH(bool, inPlace);
    QFETCH(QString, rate);
    QFETCH(int, stopAfter);
    QFETCH(bool, closes);
    QFETCH(QList<int>, begun);
    QFETCH(int, converted);
    World world;
    // Jobs sets how many files the run converts at once.
    world.settings.store("Jobs", QString::number(jobs));
    const QString in = world.folder("in");
    const QString out = inPlace ? in : world.folder("out");
    // MP3 frames of a headerless CBR file can be strung together.
    QVERIFY(makeMp3(world.work.filePath("4 s.mp3"), 4, 64));
    const QByteArray longAudio = contentOf(world.work.filePath("4 s.mp3")).repeated(150);
    QStringList sources;
    QHash<QString, QByteArray> before;
    for (const QString& kind : kinds) {
        // Names are numbered by row and carry the kind, e.g. "2 long.mp3", so every name differs
        // and sorts in row order.
        sources.append(in + QStringLiteral("/%1 %2.mp3").arg(sources.size()).arg(kind));
        if (kind == "good")
            QVERIFY(makeMp3(sources.last(), 1));
        else if (kind == "long")
            writeFile(sources.last(), longAudio);
        else
            writeFile(sources.last(), "This is a text file, not an MP3 file.\n");
        before.insert(sources.last(), contentOf(sources.last()));
    }
    // Every good source is made with the same 1 s length, so the first one's length serves for
    // all.
    const double goodSeconds = durationOf(sources[kinds.indexOf("good")]);

    auto form = openWindow(world);
    form->show();
    choose(*form, 150, rate, inPlace, out);
    form->fileList().append(sources);
    QPushButton* stop = stopButton(*form);
    QSignalSpy starts(&form->conversion(), &ConversionRun::fileStarted);
    QSignalSpy finished(&form->conversion(), &ConversionRun::finished);
    // Stop is clicked, or the window closed, twice in a row; the second must change nothing, so
    // exactly one finished signal and at most one box follow.
    const auto act = [&] {
        if (closes) {
            form->close();
            form->close();
        } else {
            stop->click();
            stop->click();
        }
    };
    int ended = 0;
    // Counts ended files and acts when the count reaches stopAfter; with stopAfter 0 the count
    // never matches, and the test acts after the wait below instead.
    connect(&form->conversion(), &ConversionRun::fileFinished, form.get(), [&] {
        if (++ended == stopAfter)
            act();
    });
    // Stop is only enabled while a run is on.
    QVERIFY(!stop->isEnabled());
    startButton(*form)->click();
    QVERIFY(stop->isEnabled());
    const auto begunRows = [&starts] {
        QList<int> rows;
        for (const QList<QVariant>& start : std::as_const(starts))
            rows.append(start.constFirst().toInt());
        return rows;
    };
    if (stopAfter == 0) {
        // Every long source has begun and SoX is writing it.
        const auto longsBegun = [&] {
            const QList<int> rows = begunRows();
            return std::count_if(rows.cbegin(), rows.cend(),
                                 [&](int row) { return kinds[row] == "long"; });
        };
        // Waits until every long source has begun and each has a non-empty partial, so Stop lands
        // while SoX is writing and there is something to remove.
        QTRY_VERIFY_WITH_TIMEOUT(longsBegun() == kinds.count("long") &&
                                     writtenPartials(out) == kinds.count("long"),
                                 60000);
        act();
    }
    QVERIFY(!finished.isEmpty() || finished.wait(60000));
    // Lets queued events run, so a second finished signal or a late box would be counted by the
    // checks below.
    QCoreApplication::processEvents();

    QCOMPARE(finished.size(), 1);
    QCOMPARE(begunRows(), begun);
    const QString stopped = QStringLiteral("Stopped.\r\n%1 of %2 files were converted.")
                                .arg(converted)
                                .arg(kinds.size());
    const QString bad = kinds.indexOf("bad") >= 0 ? sources[kinds.indexOf("bad")] : QString();
    const QStringList messages = world.dialogs.messages();
    if (closes) {
        QCOMPARE(messages, QStringList());
        QTRY_VERIFY(!form->isVisible());
    } else if (stopAfter == kinds.size()) {
        // Nothing was left to stop: either ending is right, but only one box.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0] == "Done." || messages[0] == stopped, qPrintable(messages[0]));
    } else if (!bad.isEmpty()) {
        // A bad source in the list fails on its own, so the stop box also names it after the
        // count.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(stopped + "\r\n\r\n1 file could not be converted:\r\n\r\n" +
                                        bad + "\r\n"),
                 qPrintable(messages[0]));
    } else {
        QCOMPARE(messages, QStringList({stopped}));
    }
    QCOMPARE(world.dialogs.errorReports(), QStringList());
    verifyWindowAtRest(*form);

    // Finished results stay; nothing unfinished is left, hidden or not; sources are untouched.
    QStringList sourceNames;
    QStringList results;
    for (int row = 0; row < kinds.size(); ++row) {
        const QString name = QFileInfo(sources[row]).fileName();
        sourceNames.append(name);
        // A good row that began has a finished result; every other row, begun or not, must keep
        // its source bytes. In place, a good result replaced its source, so those bytes are not
        // compared.
        if (begun.contains(row) && kinds[row] == "good") {
            results.append(name);
            verifyDuration(out + "/" + name, goodSeconds / 1.5);
        } else {
            QVERIFY2(contentOf(sources[row]) == before.value(sources[row]), qPrintable(name));
        }
    }
    QCOMPARE(results.size(), converted);
    // The input folder holds exactly the sources, so no hidden partial is left in place; into a
    // folder, out holds only the finished results.
    QCOMPARE(entriesOf(in), sourceNames);
    if (!inPlace)
        QCOMPARE(entriesOf(out), results);
    QCOMPARE(entriesOf(world.privateFolder()).filter(QStringLiteral("out")), QStringList());
    // SoX is not left behind by a stopped run either.
    QVERIFY(!entriesOf(world.privateFolder()).contains(QStringLiteral("sox")));
}

void ConversionEndToEndTest::keepPitch_data()
{
    QTest::addColumn<bool>("keepPitch");
    QTest::addColumn<int>("frequency");
    QTest::newRow("pitch kept") << true << 440;
    QTest::newRow("pitch rises with the speed") << false << 660;
}

void ConversionEndToEndTest::keepPitch()
{
    QFETCH(bool, keepPitch);
    QFETCH(int, frequency);
    World world;
    const QString source = world.folder("in") + "/tone.mp3";
    QVERIFY(makeMp3(source, 4)); // 440 Hz
    QVERIFY(qAbs(roughFrequencyOf(source) - 440) <= 22);
    const QString out = world.folder("out");

    auto form = openWindow(world);
    choose(*form, 150, "128 kbps", false, out);
    form->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(keepPitch);
    form->fileList().append(source);
    QVERIFY(convert(*form));

    QCOMPARE(world.dialogs.messages(), QStringList({"Done."}));
    verifyDuration(out + "/tone.mp3", durationOf(source) / 1.5);
    const int measured = roughFrequencyOf(out + "/tone.mp3");
    // The margin is 5 %: 22 Hz around 440 Hz when the pitch is kept, 33 Hz around 660 Hz, that is
    // 440 × 1.5, when it rises with the speed.
    QVERIFY2(qAbs(measured - frequency) <= frequency / 20,
             qPrintable(QStringLiteral("%1 Hz, expected %2 Hz").arg(measured).arg(frequency)));
}

void ConversionEndToEndTest::tagsSurviveRun_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("into a folder") << false;
    QTest::newRow("in place") << true;
}

void ConversionEndToEndTest::tagsSurviveRun()
{
    using namespace Id3Fixture;
    QFETCH(bool, inPlace);
    World world;
    // Runs with three jobs at once.
    world.settings.store("Jobs", "3");
    const QString in = world.folder("in");
    const QString out = inPlace ? in : world.folder("out");
    QVERIFY(makeMp3(world.work.filePath("audio.mp3"), 2, 128));
    const QByteArray audio = contentOf(world.work.filePath("audio.mp3"));
    const double seconds = durationOf(world.work.filePath("audio.mp3"));

    const auto utf16 = TagLib::String::UTF16;
    const auto utf8 = TagLib::String::UTF8;
    const QString title = QStringLiteral("Ünïcode");
    // Each source is the same 2 s, 128 kbps audio behind a different tag: ID3v2.3 with UTF-16
    // text, a PNG cover and TLEN; ID3v2.4 with UTF-8, a JPEG cover and ID3v1; ID3v1 alone; none; a
    // 6 MiB cover; a second frame cut to 15 bytes; one written by TagLib; and an empty TXXX frame.
    const QHash<QString, QByteArray> made = {
        {"v2.3 UTF-16 PNG.mp3",
         tagOf(3,
               textFrame(3, "TIT2", title, utf16) + textFrame(3, "TPE1", "坂本龍一", utf16) +
                   lengthFrame(3, "2000") + otherFrames(3) + pictureFrame(3, "image/png", png()),
               0, 300) +
             audio},
        {"v2.4 UTF-8 JPEG.mp3",
         tagOf(4, textFrame(4, "TIT2", title, utf8) + otherFrames(4) +
                      pictureFrame(4, "image/jpeg", jpeg(3000)) + lengthFrame(4, "2000")) +
             audio + id3v1()},
        {"ID3v1 only.mp3", audio + id3v1()},
        {"no tags.mp3", audio},
        {"big cover.mp3", tagOf(3, textFrame(3, "TIT2", title, utf16) +
                                       pictureFrame(3, "image/jpeg", jpeg(6 << 20))) +
                              audio},
        {"damaged tag.mp3", tagOf(3, textFrame(3, "TIT2", title, utf16) +
                                         textFrame(3, "TPE1", "Artist", utf16).left(15)) +
                                audio + id3v1()},
        {"tagged by TagLib.mp3", audio},
        {"empty frame.mp3", tagOf(3, textFrame(3, "TIT2", title, utf16) + frame(3, "TXXX", {}) +
                                         textFrame(3, "TPE1", "Artist", utf16)) +
                                audio + id3v1()},
    };
    QStringList sources;
    for (auto file = made.cbegin(); file != made.cend(); ++file) {
        sources.append(in + "/" + file.key());
        writeFile(sources.last(), file.value());
    }
    // QHash order is not fixed, so the list is sorted to give a stable order.
    sources.sort();
    const QString damaged = in + "/damaged tag.mp3";
    QVERIFY(tagWithTagLib(in + "/tagged by TagLib.mp3"));
    QHash<QString, TagsRead> before;
    for (const QString& source : sources)
        before.insert(source, tagsOf(source));
    // 6 << 20 is 6,291,456 bytes; this shows the large cover is read back whole before the run.
    QCOMPARE(before.value(in + "/big cover.mp3").cover.size(), 6 << 20);
    // TagLib stops reading at the empty frame; the result keeps every other frame.
    const QString emptyFrame = in + "/empty frame.mp3";
    const QString reference = world.work.filePath("reference.mp3");
    writeFile(reference,
              tagOf(3, textFrame(3, "TIT2", title, utf16) + textFrame(3, "TPE1", "Artist", utf16)) +
                  audio + id3v1());
    // The empty-frame source is expected to match this reference, which has the same frames
    // without the empty TXXX.
    before.insert(emptyFrame, tagsOf(reference));

    auto form = openWindow(world);
    choose(*form, 150, "64 kbps", inPlace, out);
    form->fileList().append(sources);
    QVERIFY(convert(*form));

    // A damaged tag costs only the tags, a damaged frame only itself.
    QCOMPARE(world.dialogs.messages(),
             QStringList({"Done.\r\n\r\n2 files were converted without all of their "
                          "tags:\r\n\r\n" +
                          damaged + "\r\nThe source's ID3v2 tag is damaged\r\n\r\n" + emptyFrame +
                          "\r\nThe source's ID3v2 frame TXXX is damaged and was left out"}));
    // Tags lost on any file make the end box a warning.
    QCOMPARE(world.dialogs.shown.constFirst().icon, Dialogs::Icon::Warning);
    QCOMPARE(entriesOf(out).size(), sources.size());
    for (const QString& source : sources) {
        const QString result = out + "/" + QFileInfo(source).fileName();
        // SoX decodes one frame more of a source that ends in an ID3v1 tag.
        const double resultSeconds = durationOf(result);
        QVERIFY2(qAbs(resultSeconds - seconds / 1.5) < 0.1, qPrintable(result));
        // The damaged source is expected to give no source tags at all, not even its ID3v1 tag, so
        // its result is compared with an empty TagsRead.
        const TagsRead had = source == damaged ? TagsRead() : before.value(source);
        const TagsRead has = tagsOf(result);
        // Every frame as the source has it, in its version, but the length and the record: the
        // result's own, in a tag of their own without the source's.
        QCOMPARE(has.opening, had.opening.isEmpty() ? QByteArray("ID3\x04") : had.opening);
        QVERIFY(!had.record);
        // The record must hold this run's choices: speed 150, pitch not kept, 64 kbps and a last
        // value of 0.
        QVERIFY2(has.record && has.record->sameChoices({150, false, 64, 0}), qPrintable(result));
        QCOMPARE(has.frames, had.frames);
        QVERIFY2(has.cover == had.cover, qPrintable(result));
        QCOMPARE(has.id3v1, had.id3v1);
        QCOMPARE(has.lengths.size(), had.lengths.size());
        if (!has.lengths.isEmpty()) {
            // TLEN must be the result's own length within 50 ms: 2 s at 150 % gives about 1333 ms,
            // not the source's 2000.
            QVERIFY2(qAbs(has.lengths.constFirst().toInt() - resultSeconds * 1000) <= 50,
                     qPrintable(result + ": TLEN " + has.lengths.constFirst()));
        }
    }
}

void ConversionEndToEndTest::timesFollowSpeed_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("keepPitch");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("150 %, into a folder") << 150 << false << false;
    QTest::newRow("150 %, pitch kept, in place") << 150 << true << true;
    QTest::newRow("50 %, pitch kept, into a folder") << 50 << true << false;
    QTest::newRow("200 %, in place") << 200 << false << true;
}

void ConversionEndToEndTest::timesFollowSpeed()
{
    using namespace Id3Fixture;
    QFETCH(int, speed);
    QFETCH(bool, keepPitch);
    QFETCH(bool, inPlace);
    World world;
    const QString in = world.folder("in");
    const QString out = inPlace ? in : world.folder("out");
    QVERIFY(makeMp3(world.work.filePath("audio.mp3"), 2, 128));
    const QByteArray audio = contentOf(world.work.filePath("audio.mp3"));
    const double seconds = durationOf(world.work.filePath("audio.mp3"));

    // The chapters end before the audio does, whatever the encoder adds.
    const auto utf16 = TagLib::String::UTF16;
    // Times in milliseconds for the timed frames, all below the audio's 2 s.
    const QList<quint32> ms = {0, 500, 1234, 1799};
    const QString chapters = in + "/chapters.mp3";
    writeFile(chapters, tagOf(3, textFrame(3, "TIT2", "Episode", utf16) +
                                     tocFrame(3, "toc", true, {"ch0", "ch1"}) +
                                     chapterFrame(3, "ch0", 0, 901, "Anfang – ÿ", utf16) +
                                     chapterFrame(3, "ch1", 901, 1800, "Ende", utf16)) +
                            audio);
    const QString codes = in + "/codes.mp3";
    // A version 4 tag of timed frames built by the fixture helpers, a position frame, an MLLT
    // frame given as raw bytes and a title, with an ID3v1 tag after the audio.
    writeFile(codes, tagOf(4, lyricsFrame(4, 2, ms) + eventsFrame(4, ms) + tempoFrame(4, ms) +
                                  positionFrame(4, 1999) +
                                  frame(4, "MLLT", QByteArray("\0\x10\0\0\x01\xa2\0\0\0\x08", 10)) +
                                  textFrame(4, "TIT2", "Lyrics", TagLib::String::UTF8)) +
                         audio + id3v1());
    const QHash<QString, TimedTag> had = {{chapters, timedTagOf(chapters)},
                                          {codes, timedTagOf(codes)}};

    auto form = openWindow(world);
    choose(*form, speed, "64 kbps", inPlace, out);
    form->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(keepPitch);
    form->fileList().append({chapters, codes});
    QVERIFY(convert(*form));

    QCOMPARE(world.dialogs.messages(), QStringList({"Done."}));
    // For example, 50 % gives a factor of 0.5, so the 2 s audio should last 4 s.
    const double factor = speed / 100.0;
    for (auto source = had.cbegin(); source != had.cend(); ++source) {
        const QString result = out + "/" + QFileInfo(source.key()).fileName();
        // SoX decodes one frame more of a source that ends in an ID3v1 tag.
        const double resultSeconds = durationOf(result);
        QVERIFY2(qAbs(resultSeconds - seconds / factor) < 0.1, qPrintable(result));
        const qint64 lengthMs = qRound64(resultSeconds * 1000);
        TimedTag made = timedTagOf(result);
        // Exactly one record frame is removed before comparing; the rest must equal what retimed()
        // makes of the source's timed tag for this factor and the result's measured length in
        // milliseconds.
        QCOMPARE(made.others.removeIf(isRecordFrame), 1);
        QCOMPARE(made.described(), retimed(source.value(), factor, lengthMs).described());
        const std::optional<ConversionRecord> record = ConversionRecord::readFrom(result);
        // The record holds this row's speed and keep-pitch choice with 64 kbps.
        QVERIFY(record && record->sameChoices({speed, keepPitch, 64, 0}));
    }
}

void ConversionEndToEndTest::keptTreeIsSkippedTheSecondTime_data()
{
    QTest::addColumn<int>("books");
    QTest::addColumn<QString>("skipped"); // what the end box says of the second run
    QTest::newRow("one book") << 1 << "1 file was already converted and was skipped.";
    QTest::newRow("twelve books") << 12 << "12 files were already converted and were skipped.";
}

void ConversionEndToEndTest::keptTreeIsSkippedTheSecondTime()
{
    QFETCH(int, books);
    QFETCH(QString, skipped);
    World world;
    const QString out = world.folder("out");
    QStringList sources;
    for (int i = 1; i <= books; ++i) {
        // Each source is Books/Book i/01.mp3, so all share one name and only their folders tell
        // them apart.
        sources.append(world.folder(QStringLiteral("Books/Book %1").arg(i)) + "/01.mp3");
        QVERIFY(makeMp3(sources.last(), 2));
    }

    auto form = openWindow(world);
    choose(*form, 125, "64 kbps", false, out);
    // With both boxes checked, the first run places each result under out at its path below the
    // sources' deepest common folder, and the second run skips every file already converted.
    form->findChild<QCheckBox*>(QStringLiteral("Check2"))->setChecked(true);
    form->findChild<QCheckBox*>(QStringLiteral("Check3"))->setChecked(true);
    form->fileList().append(sources);
    QVERIFY(convert(*form));
    QCOMPARE(world.dialogs.messages(), QStringList({"Done."}));
    // A single source's folder is the deepest that holds them all: its result lands in out.
    for (int i = 1; i <= books; ++i)
        verifyDuration(books == 1 ? out + "/01.mp3"
                                  : out + QStringLiteral("/Book %1/01.mp3").arg(i),
                       durationOf(sources[i - 1]) / 1.25);

    // Boxes are cleared, so only the second run's box is compared; that box has no icon, unlike a
    // warning.
    world.dialogs.shown.clear();
    QVERIFY(convert(*form));
    QCOMPARE(world.dialogs.messages(), QStringList({"Done.\r\n" + skipped}));
    QCOMPARE(world.dialogs.shown.first().icon, Dialogs::Icon::None);
    verifyWindowAtRest(*form);
}

void ConversionEndToEndTest::runEndNotice_data()
{
    QTest::addColumn<qint64>("msPerClockReading");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QStringList>("notices");
    // clang-format off
    QTest::newRow("long run") << qint64(31000) << false << QStringList{"Done. 2 of 2 files converted."};
    QTest::newRow("long run stopped") << qint64(31000) << true << QStringList{"Stopped. 0 of 2 files converted."};
    QTest::newRow("short run") << qint64(100) << false << QStringList{};
    // clang-format on
}

// The window is not the active one here; the clock moves on at every reading. During the run the
// title tells the progress, and afterwards it is the usual one again.
void ConversionEndToEndTest::runEndNotice()
{
    QFETCH(qint64, msPerClockReading);
    QFETCH(bool, stop);
    QFETCH(QStringList, notices);
    World world;
    // The notifier and clock are put in the environment before openWindow, which keeps them.
    RecordingNotifier notifier;
    qint64 now = 0;
    MainWindow::Environment environment;
    environment.notifier = &notifier;
    // Each reading moves the clock on by the row's step, so the time that seems to pass depends on
    // how often the window reads it, not on real time.
    environment.clockMs = [&] { return now += msPerClockReading; };
    auto form = openWindow(world, environment);
    choose(*form, 150, "64 kbps", false, world.folder("out"));
    for (const QString name : {"a.mp3", "b.mp3"}) {
        QVERIFY(makeMp3(world.work.filePath(name), 1));
        form->fileList().append(world.work.filePath(name));
    }
    QStringList titles;
    connect(form.get(), &QWidget::windowTitleChanged,
            [&titles](const QString& title) { titles.append(title); });
    // Queued, so stopConverting runs after the first fileStarted has returned, and the run stops
    // with 0 of 2 converted.
    if (stop)
        connect(
            &form->conversion(), &ConversionRun::fileStarted, form.get(),
            [&form] { form->stopConverting(); }, Qt::QueuedConnection);
    QVERIFY(convert(*form));
    QCOMPARE(notifier.notices, notices);
    QVERIFY(!titles.isEmpty());
    // The first title shows 0 % followed by more text and the program name.
    QVERIFY2(titles.first().startsWith("0 %") && titles.first().endsWith(" — Brindlewave"),
             qPrintable(titles.first()));
    QCOMPARE(form->windowTitle(), "Brindlewave");
    // Without Stop, the title reaches 100 % with a time-left estimate of under a minute.
    if (!stop)
        QVERIFY2(titles.contains("100 % · under 1 min left — Brindlewave"),
                 qPrintable(titles.join('|')));
}

// Provides main(), which creates the application object the widgets need and runs every private
// slot; the moc include supplies the meta-object code for a Q_OBJECT class declared in this source
// file.
QTEST_MAIN(ConversionEndToEndTest)
#include "tst_conversion_e2e.moc"
