// The box that ends a run: its text, which must fit any screen, its details, which keep
// everything, and the message box that shows them.

#include "engine/platform/ShortText.h"
#include "dialogs/RunReport.h"
#include "window/QtDialogs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QScreen>
#include <QtTest>

namespace {

// Drives the report builder and the message-box factory through Qt Test cases, many of them
// data-driven. Helpers build failure entries shaped like SoX errors, and asNamed with plainReport
// rebuilds the expected box text on its own terms, for comparison with what MakeRunReport returns.
// The text tests cover the ten-entry limit, cuts per line and per entry, removal of paths from
// reasons, and cuts that respect surrogate pairs. The widget tests show a real box and measure it
// against the screen or a given height. initTestCase has to run first, so that the warning filter
// holds previousHandler before any box is shown.
const QString Ellipsis(QChar(0x2026));
// A box whose text was cut must end with this; a box whose text was not cut must equal the report
// text with CRLF turned into LF.
const QString BoxCutNote = QStringLiteral("the rest is under Show Details.");

// count failures in folder, each with SoX's words naming the file again.
QList<ReportEntry> failures(int count, const QString& folder = QStringLiteral("/m"),
                            const QString& why = QStringLiteral("Invalid argument"))
{
    QList<ReportEntry> entries;
    for (int i = 0; i < count; ++i) {
        // Paths get two zero-padded digits, so i = 7 gives folder + "/bad07.mp3", and from 100 on
        // they grow to three digits, which keeps every path distinct. The reason quotes the path
        // between a backtick and a single quote, the form that asNamed strips.
        const QString path = folder + QStringLiteral("/bad%1.mp3").arg(i, 2, 10, QChar('0'));
        entries.append(
            {path,
             QStringLiteral("sox FAIL formats: can't open input file `%1': %2").arg(path, why)});
    }
    return entries;
}

// The entries as the report names them: the reason without the repeated path.
QList<ReportEntry> asNamed(QList<ReportEntry> entries)
{
    // The list is taken by value, so the caller's entries stay intact. Removing the space,
    // backtick, path and closing quote turns "file `/m/bad00.mp3': Invalid argument" into "file:
    // Invalid argument", and a reason without that exact quoted form is left as it is.
    for (ReportEntry& e : entries)
        e.reason.replace(" `" + e.path + "'", QString());
    return entries;
}

// The text as the box has always shown it: each entry after a blank line, path over reason.
QString plainReport(const QString& heading, const QString& title, const QList<ReportEntry>& entries)
{
    // Parts are joined with CRLF: the heading, a blank line and the title, then for each entry a
    // blank line, its path and its reason. With no entries the result is only the heading, a blank
    // line and the title.
    QString text = heading + "\r\n\r\n" + title;
    for (const ReportEntry& e : entries)
        text += "\r\n\r\n" + e.path + "\r\n" + e.reason;
    return text;
}

QString displayed(QString text)
{
    // The box is expected to hold its text with LF breaks, so the CRLF report text is converted
    // before it is compared with text() and detailedText().
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QAbstractButton* buttonWithRole(const QMessageBox& box, QMessageBox::ButtonRole role)
{
    // Returns the first button with the role, or nullptr if none has it. boxFitsTheScreen uses
    // this to find the details toggle, which it expects to carry ActionRole.
    for (QAbstractButton* button : box.buttons()) {
        if (box.buttonRole(button) == role)
            return button;
    }
    return nullptr;
}

// Offscreen windows cannot pass size limits on, and say so for every fixed-size box.
QtMessageHandler previousHandler = nullptr;

void QuietAboutSizeHints(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Only this exact warning is dropped; every other message goes on to the handler that
    // initTestCase saved.
    if (text != QLatin1String("This plugin does not support propagateSizeHints()"))
        previousHandler(type, context, text);
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT

private slots:
    // The handler returned here is kept so that all other messages still reach the test log.
    void initTestCase() { previousHandler = qInstallMessageHandler(QuietAboutSizeHints); }

    void fewFailuresReadAsBefore_data();
    void fewFailuresReadAsBefore();
    void manyFailuresAreCounted_data();
    void manyFailuresAreCounted();
    void hugePathsAndReasons();
    void severalLists();
    void longListsShareTheBox();
    void encodedRateText_data();
    void encodedRateText();
    void reasonWithoutPath_data();
    void reasonWithoutPath();
    void shortTextKeepsCharactersWhole();

    void boxFitsTheScreen_data();
    void boxFitsTheScreen();
    void shortMessageIsNotCut();
};

void TestReport::fewFailuresReadAsBefore_data()
{
    // The counts stay within ten, the most the box names, so every entry is expected in the text
    // and the details stay empty.
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");
    QTest::newRow("1 failure") << 1 << QStringLiteral("1 file could not be converted:");
    QTest::newRow("2 failures") << 2 << QStringLiteral("2 files could not be converted:");
    QTest::newRow("10 failures") << 10 << QStringLiteral("10 files could not be converted:");
}

void TestReport::fewFailuresReadAsBefore()
{
    QFETCH(int, count);
    QFETCH(QString, title);
    QList<ReportEntry> entries = failures(count);
    // A reason without a quoted path must come through unchanged, while the other entries still
    // lose theirs.
    entries[0].reason = QStringLiteral("SoX stopped unexpectedly.");

    // The empty second list must add nothing to the text, and a report with no lists at all is
    // only its heading.
    const RunReport report = MakeRunReport(
        DoneHeading(), {ReportList::notConverted(entries), {QStringLiteral("Empty:"), {}}});

    QCOMPARE(report.text, plainReport("Done.", title, asNamed(entries)));
    QCOMPARE(report.details, QString());
    QCOMPARE(MakeRunReport(DoneHeading(), {}).text, QStringLiteral("Done."));
}

void TestReport::manyFailuresAreCounted_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("11 failures") << 11;
    QTest::newRow("60 failures") << 60;
    QTest::newRow("500 failures") << 500;
}

// The box names the first ten and counts the rest; the details name them all.
void TestReport::manyFailuresAreCounted()
{
    QFETCH(int, count);
    const QList<ReportEntry> entries = failures(count);
    const QString title = QStringLiteral("%1 files could not be converted:").arg(count);

    const RunReport report = MakeRunReport(DoneHeading(), {ReportList::notConverted(entries)});

    // For count 60 the text is the first ten entries, then a blank line, then the ellipsis and "
    // and 50 more". The details repeat the heading and title and name all 60 entries.
    QCOMPARE(report.text,
             plainReport("Done.", title, asNamed(entries.first(RunReport::MaxListedEntries))) +
                 "\r\n\r\n" + Ellipsis + QStringLiteral(" and %1 more").arg(count - 10));
    QCOMPARE(report.details, plainReport("Done.", title, asNamed(entries)));
}

// However long a path or a reason, each line of the box stays short and each entry takes a few
// lines; the details keep every character.
void TestReport::hugePathsAndReasons()
{
    // Each entry defeats a different limit: a path of over 4000 characters, a 5600-character
    // reason made of short words, a reason quoting another file's long path, and a reason of 100
    // lines.
    const QString longPath = "/m/" + QString(4000, QChar('p')) + "/the name.mp3";
    const QString manyWords = QStringLiteral("sox FAIL mp3: it went wrong ").repeated(200);
    const QString tempFile = "/tmp/" + QString(3000, QChar('t')) + ".mp3";
    const QString manyLines = QStringLiteral("sox WARN mp3: lost sync\n").repeated(100);
    QList<ReportEntry> entries = {
        {longPath, "sox FAIL formats: can't open input file `" + longPath + "': Invalid argument"},
        {"/m/words.mp3", manyWords},
        {"/m/temp.mp3", "sox FAIL formats: can't open output file `" + tempFile + "': Denied"},
        {"/m/lines.mp3", manyLines},
    };

    const RunReport report = MakeRunReport(DoneHeading(), {ReportList::notConverted(entries)});

    const QStringList lines = report.text.split("\r\n");
    // Heading, blank line and title take 3 lines; each entry may take 5 more (a blank line, its
    // path and up to three reason lines), so 4 entries allow 23 lines.
    QVERIFY2(lines.size() <= 3 + 4 * 5, qPrintable(report.text));
    for (const QString& line : lines)
        QVERIFY2(line.size() <= 201, qPrintable(line));
    // The long path keeps its root and its name.
    QVERIFY(lines.contains("/m/" + QString(30, QChar('p')) + Ellipsis + QString(53, QChar('p')) +
                           "/the name.mp3"));
    QVERIFY(report.text.contains("can't open input file: Invalid argument"));
    // The output file's path is not the entry's own, so it stays quoted in the reason and only its
    // length is cut.
    QVERIFY(report.text.contains("can't open output file `/tmp/ttt"));
    // Only the first three lines of the long reason remain, the third ending in the ellipsis, and
    // the LF breaks inside the reason are kept.
    QVERIFY(report.text.contains("sox WARN mp3: lost sync\nsox WARN mp3: lost sync\nsox WARN mp3: "
                                 "lost sync" +
                                 Ellipsis));
    QCOMPARE(report.details,
             plainReport("Done.", "4 files could not be converted:", asNamed(entries)));
}

void TestReport::severalLists()
{
    const QList<ReportEntry> failed = failures(2);
    const QList<ReportEntry> untagged = {{"/t/a.mp3", "The tags could not be copied."}};
    const ReportList own = {QStringLiteral("Skipped:"), {{"/s/a.mp3", {}}}};

    // The four lists that have entries hold seven in total, fewer than ten, so nothing is counted
    // away and the details stay empty, and the trailing empty list adds no title. Entries with an
    // empty reason, such as the fallback-bitrate and Skipped ones, show as bare path lines with no
    // blank line between them.
    const RunReport report = MakeRunReport(
        StoppedHeading(5, 12),
        {ReportList::notConverted(failed), ReportList::convertedWithoutTags(untagged),
         ReportList::convertedAtFallbackBitrate({"/k/a.mp3", "/k/b.mp3", "/k/c.mp3"}, 128), own,
         ReportList::convertedWithoutTags({})});

    QCOMPARE(report.text,
             QStringLiteral("Stopped.\r\n5 of 12 files were converted.\r\n\r\n"
                            "2 files could not be converted:\r\n\r\n"
                            "/m/bad00.mp3\r\nsox FAIL formats: can't open input file: Invalid "
                            "argument\r\n\r\n"
                            "/m/bad01.mp3\r\nsox FAIL formats: can't open input file: Invalid "
                            "argument\r\n\r\n"
                            "1 file was converted without all of its tags:\r\n\r\n"
                            "/t/a.mp3\r\nThe tags could not be copied.\r\n\r\n"
                            "3 files were converted at 128 kbps because their bit rates could not "
                            "be read:\r\n\r\n/k/a.mp3\r\n/k/b.mp3\r\n/k/c.mp3\r\n\r\n"
                            "Skipped:\r\n\r\n/s/a.mp3"));
    QCOMPARE(report.details, QString());
    // The converted count goes on its own second line, and a total of one takes the singular.
    QCOMPARE(StoppedHeading(0, 1), QStringLiteral("Stopped.\r\n0 of 1 file was converted."));
    QCOMPARE(ReportList::convertedWithoutTags(untagged).title,
             QStringLiteral("1 file was converted without all of its tags:"));
    QCOMPARE(ReportList::convertedAtFallbackBitrate({"/k/a.mp3"}, 96).title,
             QStringLiteral("1 file was converted at 96 kbps because its bit rate could not be "
                            "read:"));
}

// Ten entries in all: a long list cannot crowd the others out of the box.
void TestReport::longListsShareTheBox()
{
    QStringList atFallback;
    for (int i = 0; i < 200; ++i)
        atFallback.append(QStringLiteral("/k/%1.mp3").arg(i));
    // 60 + 3 + 200 = 263 entries compete for the ten places in the box.
    const QList<ReportEntry> failed = failures(60);
    const QList<ReportEntry> untagged = failures(3, "/t");

    const RunReport report =
        MakeRunReport(DoneHeading(),
                      {ReportList::notConverted(failed), ReportList::convertedWithoutTags(untagged),
                       ReportList::convertedAtFallbackBitrate(atFallback, 128)});

    // The expected split is four failures, three untagged entries and three fallback-bitrate
    // entries, ten in all. Each cut list ends with its own count of the rest: 60 - 4 = 56 and 200
    // - 3 = 197.
    QCOMPARE(report.text.count("/m/bad"), 4);
    QCOMPARE(report.text.count("/t/bad"), 3);
    QCOMPARE(report.text.count("/k/"), 3);
    QVERIFY(report.text.contains("/m/bad03.mp3\r\nsox FAIL formats: can't open input file: "
                                 "Invalid argument\r\n\r\n" +
                                 Ellipsis + " and 56 more\r\n\r\n3 files were converted without"));
    QVERIFY(report.text.endsWith("/k/0.mp3\r\n/k/1.mp3\r\n/k/2.mp3\r\n\r\n" + Ellipsis +
                                 " and 197 more"));
    QCOMPARE(report.details.count("/m/bad"), 60);
    QCOMPARE(report.details.count("/t/bad"), 3);
    QCOMPARE(report.details.count("/k/"), 200);
    // No ellipsis in the details means nothing in them was shortened.
    QVERIFY(!report.details.contains(Ellipsis));
}

void TestReport::encodedRateText_data()
{
    QTest::addColumn<bool>("guessed"); // the source's own rate could not be read
    QTest::addColumn<int>("wanted");   // 0: the rate asked for was made
    QTest::addColumn<int>("made");
    QTest::addColumn<int>("mp3SampleRate");
    QTest::addColumn<QString>("text"); // as the console says it after the file's name
    // clang-format off
    QTest::newRow("made as asked") << false << 0 << 0 << 0 << "";
    QTest::newRow("own rate unread") << true << 0 << 0 << 0 << "converted at 128 kbps because its bit rate could not be read";
    QTest::newRow("no 144 at 44.1 kHz") << false << 144 << 128 << 44100 << "converted at 128 kbps: MP3 at 44.1 kHz has no 144 kbps";
    QTest::newRow("no 320 at 22.05 kHz") << false << 320 << 160 << 22050 << "converted at 160 kbps: MP3 at 22.05 kHz has no 320 kbps";
    QTest::newRow("no 8 at 48 kHz") << false << 8 << 32 << 48000 << "converted at 32 kbps: MP3 at 48 kHz has no 8 kbps";
    QTest::newRow("own rate unread, and no 128 at 11.025 kHz") << true << 128 << 64 << 11025 << "converted at 64 kbps: its bit rate could not be read, and MP3 at 11.025 kHz has no 128 kbps";
    // clang-format on
}

// Why a result has another rate than the one asked for, as the console, the box and the entry's
// tooltip tell it; the box lists such files under a title of their own.
void TestReport::encodedRateText()
{
    QFETCH(bool, guessed);
    QFETCH(int, wanted);
    QFETCH(int, made);
    QFETCH(int, mp3SampleRate);
    QFETCH(QString, text);
    // Rows with a positive wanted rate build a RateChange from wanted, made and the sample rate;
    // the other rows pass nullopt.
    const std::optional<RateChange> change =
        wanted > 0 ? std::optional(RateChange{wanted, made, mp3SampleRate}) : std::nullopt;
    QCOMPARE(EncodedRateText(guessed, change), text);
    const QString sentence = EncodedRateSentence(guessed, change);
    // The sentence is the console text with a capital first letter and a full stop, so "converted
    // at 128 kbps ..." becomes "Converted at 128 kbps ....", and an empty text gives an empty
    // sentence.
    QCOMPARE(sentence, text.isEmpty() ? QString() : 'C' + text.mid(1) + '.');
    // Only rows with a RateChange go on to check the box's list and its titles.
    if (!change)
        return;
    const QList<ReportEntry> one = {{"/k/a.mp3", sentence}};
    QCOMPARE(MakeRunReport(DoneHeading(), {ReportList::convertedAtOtherBitrate(one)}).text,
             "Done.\r\n\r\n1 file was converted at another bit rate than the one asked "
             "for:\r\n\r\n/k/a.mp3\r\n" +
                 sentence);
    // Two entries switch the title to plural wording, "rates" and "ones".
    QCOMPARE(ReportList::convertedAtOtherBitrate(one + one).title,
             QStringLiteral("2 files were converted at other bit rates than the ones asked for:"));
}

void TestReport::reasonWithoutPath_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    // clang-format off

    const QString source = QStringLiteral("/long/path/bad07.mp3");
    // A path is removed along with its quotes and the space before it only when it is the whole
    // quoted text and the quote is followed by a colon, is at the end, or is at the start. Each
    // such occurrence is removed.
    QTest::newRow("SoX's quotes, before a colon")
        << "sox FAIL formats: can't open input file `" + source + "': Invalid argument" << source
        << "sox FAIL formats: can't open input file: Invalid argument";
    QTest::newRow("single quotes, before a colon")
        << "sox FAIL formats: can't open input file '" + source + "': Invalid argument" << source
        << "sox FAIL formats: can't open input file: Invalid argument";
    QTest::newRow("at the end") << "sox FAIL formats: can't open input file `" + source + "'"
                                << source << "sox FAIL formats: can't open input file";
    QTest::newRow("at the start") << "`" + source + "': No such file" << source << "No such file";
    QTest::newRow("twice, from two failures")
        << "sox FAIL a `" + source + "': x sox FAIL b `" + source + "': y" << source
        << "sox FAIL a: x sox FAIL b: y";
    QTest::newRow("a quote and blanks in the path") << "sox FAIL formats: can't open input file `/m/it's a (1).mp3': Invalid argument" << "/m/it's a (1).mp3" << "sox FAIL formats: can't open input file: Invalid argument";

    // From here on each row expects the reason back unchanged: another file's path, a path of
    // which the source is only a prefix, a quoted path followed by more words, a path without
    // quotes, and an empty source.
    const QString output = "sox FAIL formats: can't open output file `/out/.brindlewave-x1.mp3': "
                           "Permission denied";
    QTest::newRow("the output's path stays") << output << source << output;
    const QString longer = "sox FAIL formats: can't open input file `" + source + ".bak': gone";
    QTest::newRow("a longer path stays") << longer << source << longer;
    const QString midSentence = "sox FAIL reading `" + source + "' failed";
    QTest::newRow("inside a sentence it stays") << midSentence << source << midSentence;
    const QString unquoted = "Cannot read " + source + ": gone";
    QTest::newRow("unquoted it stays") << unquoted << source << unquoted;
    QTest::newRow("no source") << output << QString() << output;
    // clang-format on
}

void TestReport::reasonWithoutPath()
{
    QFETCH(QString, reason);
    QFETCH(QString, source);
    QFETCH(QString, expected);
    // Both quote styles, a backtick or a single quote before the path, are expected to be handled
    // alike.
    QCOMPARE(ReasonWithoutPath(reason, source), expected);
}

// A cut never leaves half of a character that takes two UTF-16 units.
void TestReport::shortTextKeepsCharactersWhole()
{
    // Each of these characters takes two UTF-16 units, so an odd max falls inside one; running max
    // from 1 to 11 covers both even and odd limits.
    const QString notes = QString::fromUtf8("\xF0\x9D\x84\x9E").repeated(20); // musical G clefs
    for (int max = 1; max < 12; ++max) {
        const QString elided = ElideMiddle(notes, max);
        // ElideMiddle must stay within max units without splitting a pair, and CutText must end in
        // the ellipsis even at the smallest limits.
        QVERIFY2(elided.isValidUtf16() && elided.size() <= max, qPrintable(QString::number(max)));
        const QString cut = CutText(notes, max, 3);
        QVERIFY2(cut.isValidUtf16() && cut.endsWith(Ellipsis), qPrintable(QString::number(max)));
    }
    // Here max is 100 units and the third argument limits the lines: four CRLF lines are cut to
    // three, with the ellipsis after the last, while exactly three come back unchanged.
    QCOMPARE(CutText("a\r\nb\r\nc\r\nd", 100, 3), "a\r\nb\r\nc" + Ellipsis);
    QCOMPARE(CutText("a\r\nb\r\nc", 100, 3), QStringLiteral("a\r\nb\r\nc"));
}

void TestReport::boxFitsTheScreen_data()
{
    QTest::addColumn<QList<ReportEntry>>("entries");
    QTest::addColumn<int>("available"); // 0: the screen's own height

    // Long folders with blanks, as music collections have them, and SoX's long words.
    const QString folder =
        "/home/someone/Music/" + QStringLiteral("A Long Album Name With Many Words ").repeated(8);
    // Each of the 500 entries has a path of nearly 300 characters full of spaces and a
    // 540-character reason. The huge case pairs a path of over 4000 characters with a
    // 5000-character word.
    const QList<ReportEntry> many =
        failures(500, folder, QStringLiteral("Invalid argument; ").repeated(30));
    const QString hugePath = "/m/" + QString(4000, QChar('p')) + ".mp3";
    const QList<ReportEntry> huge = {{hugePath, "sox FAIL formats: can't open input file `" +
                                                    hugePath + "': " + QString(5000, QChar('w'))}};
    // Each case runs at 600 and at 1024 pixels, and with 0 at the screen's own available height.
    for (int height : {600, 1024, 0}) {
        QTest::addRow("500 long failures, %d px", height) << many << height;
        QTest::addRow("a huge path and reason, %d px", height) << huge << height;
    }
}

// The box, even with its details opened, is no taller than the screen, nor wider; what it had
// to leave out is in the details.
void TestReport::boxFitsTheScreen()
{
    QFETCH(QList<ReportEntry>, entries);
    QFETCH(int, available);
    const RunReport report = MakeRunReport(DoneHeading(), {ReportList::notConverted(entries)});

    // The last argument caps the box's height; with nullopt the limit is the screen's available
    // height, which room mirrors.
    auto box = MakeMessageBox(nullptr, QStringLiteral("Brindlewave"), report.text,
                              Dialogs::Icon::Warning, report.details,
                              available > 0 ? std::optional<int>(available) : std::nullopt);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const QRect screen = box->screen()->availableGeometry();
    const int room = available > 0 ? available : screen.height();

    // Both the size hint and the shown height must fit within room.
    QVERIFY2(box->sizeHint().height() <= room,
             qPrintable(QString::number(box->sizeHint().height())));
    QVERIFY2(box->height() <= room, qPrintable(QString::number(box->height())));
    QVERIFY(box->width() <= screen.width());
    // The box text is either the full report text or a cut one ending with BoxCutNote, while the
    // details must arrive uncut.
    QVERIFY(box->text() == displayed(report.text) || box->text().endsWith(BoxCutNote));
    QCOMPARE(box->detailedText(), displayed(report.details));

    QAbstractButton* details = buttonWithRole(*box, QMessageBox::ActionRole);
    QVERIFY(details);
    // With the details open the box must still fit within room. The OK button's lower edge, mapped
    // into box coordinates, must stay inside the box, so the button is not pushed out of view.
    details->click();
    QVERIFY2(box->height() <= room, qPrintable(QString::number(box->height())));
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    QVERIFY(ok->mapTo(box.get(), QPoint(0, ok->height())).y() <= box->height());
}

void TestReport::shortMessageIsNotCut()
{
    // A short message with no details must be shown whole, with a single button and no details
    // toggle.
    auto box = MakeMessageBox(nullptr, QStringLiteral("Brindlewave"),
                              QStringLiteral("Done.\r\n\r\n1 file could not be converted:"),
                              Dialogs::Icon::None, {}, 600);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QCOMPARE(box->text(), QStringLiteral("Done.\n\n1 file could not be converted:"));
    QCOMPARE(box->detailedText(), QString());
    QCOMPARE(box->buttons().size(), 1);
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
