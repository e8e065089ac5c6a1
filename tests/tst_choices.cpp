// The user's choices: how the store's texts are read, when a run cannot start, and the rates an
// MP3 can be made at.

#include "engine/choices/ConversionChoices.h"
#include "engine/choices/Mp3BitRates.h"
#include "engine/choices/SettingsStore.h"
#include "engine/choices/StoredChoices.h"
#include "engine/platform/RunTimeError.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// One field of the stored choices: its value as text, why it could not be read, and its taking.
struct Field {
    // The stored value shown as text, so that every kind of value compares against one column.
    QString value;
    QString problem;
    // Takes the value as start-up does; the reading test expects this to throw a RunTimeError
    // exactly when problem is not empty.
    std::function<void()> take;
};

template <typename Value, typename Show>
Field fieldFrom(const StoredValue<Value>& stored, Show show)
{
    // The lambda captures stored by copy, so take still works after fieldOf has returned.
    return {show(stored.value), stored.problem, [stored] { stored.taken(); }};
}

Field fieldOf(const StoredChoices& stored, const QString& key)
{
    // same shows a text as it is, and number shows an int in decimal.
    const auto same = [](const QString& text) { return text; };
    const auto number = [](int value) { return QString::number(value); };
    if (key == "Speed")
        return fieldFrom(stored.speed, number);
    if (key == "Output Folder")
        return fieldFrom(stored.outputFolder, same);
    if (key == "KeepPitch")
        return fieldFrom(stored.keepPitch, BooleanText);
    if (key == "ShortenPauses")
        return fieldFrom(stored.shortenPauses, BooleanText);
    if (key == "kbps")
        return fieldFrom(stored.kbps, BitRateEntry);
    if (key == "Format")
        return fieldFrom(stored.format, FormatEntry);
    if (key == "Option1")
        return fieldFrom(stored.toFolder, BooleanText);
    if (key == "KeepFolders")
        return fieldFrom(stored.keepFolders, BooleanText);
    if (key == "SkipConverted")
        return fieldFrom(stored.skipConverted, BooleanText);
    // Any other key falls through to besideSource; the rows name it Option2.
    return fieldFrom(stored.besideSource, BooleanText);
}

} // namespace

class TestChoices : public QObject {
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void savedChoicesReadBack();
    void bitRateEntries();
    void encodableKbps_data();
    void encodableKbps();
    void startProblem_data();
    void startProblem();
};

void TestChoices::reading_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");    // <absent>: the key is not stored
    QTest::addColumn<QString>("value");   // <desktop>: the desktop folder with its separator
    QTest::addColumn<QString>("problem"); // empty: the text was taken

    const QString absent = QStringLiteral("<absent>");
    // One case per line.
    // clang-format off
    QTest::newRow("speed absent") << "Speed" << absent << "100" << "";
    // 150.6 rounds to 151, while 150.5 gives 150, not 151.
    QTest::newRow("speed with a fraction") << "Speed" << "150.6" << "151" << "";
    QTest::newRow("speed at an exact half") << "Speed" << "150.5" << "150" << "";
    // 0 and 200 are both within range, so they are taken as they are.
    QTest::newRow("speed 0, where the slider starts") << "Speed" << "0" << "0" << "";
    QTest::newRow("speed 200") << "Speed" << "200" << "200" << "";
    // A number outside 0 to 200 gives the default 100 and names the range.
    QTest::newRow("speed beyond the slider") << "Speed" << "201" << "100" << "Invalid property value: the speed 201 is outside 0 to 200";
    QTest::newRow("speed below the slider") << "Speed" << "-1" << "100" << "Invalid property value: the speed -1 is outside 0 to 200";
    QTest::newRow("speed not a number") << "Speed" << "fast" << "100" << "Type mismatch: \"fast\" is not a valid value";
    QTest::newRow("bit rate absent") << "kbps" << absent << "128 kbps" << "";
    QTest::newRow("bit rate of the source") << "kbps" << "Same bit rate as input file" << "Same bit rate as input file" << "";
    QTest::newRow("lowest bit rate") << "kbps" << "8 kbps" << "8 kbps" << "";
    // Entries must match the list exactly, so a rate missing from it and one in other letters fail
    // alike.
    QTest::newRow("bit rate not in the list") << "kbps" << "999 kbps" << "128 kbps" << "Invalid property value: \"999 kbps\" is not a bit rate of the list";
    QTest::newRow("bit rate in other letters") << "kbps" << "64 KBPS" << "128 kbps" << "Invalid property value: \"64 KBPS\" is not a bit rate of the list";
    QTest::newRow("format absent") << "Format" << absent << "MP3" << "";
    QTest::newRow("format M4B") << "Format" << "M4B (AAC)" << "M4B (AAC)" << "";
    QTest::newRow("format not in the list") << "Format" << "m4b" << "MP3" << "Invalid property value: \"m4b\" is not a format of the list";
    QTest::newRow("keep pitch absent") << "KeepPitch" << absent << "False" << "";
    // Booleans also accept numbers: -1 and 1 read as True, 0 as False.
    QTest::newRow("keep pitch as a number") << "KeepPitch" << "-1" << "True" << "";
    QTest::newRow("keep pitch unreadable") << "KeepPitch" << "yes" << "False" << "Type mismatch: \"yes\" is not a valid value";
    QTest::newRow("shorten pauses absent") << "ShortenPauses" << absent << "False" << "";
    QTest::newRow("shorten pauses on") << "ShortenPauses" << "True" << "True" << "";
    QTest::newRow("shorten pauses unreadable") << "ShortenPauses" << "yes" << "False" << "Type mismatch: \"yes\" is not a valid value";
    QTest::newRow("first option absent") << "Option1" << absent << "True" << "";
    QTest::newRow("first option off") << "Option1" << "0" << "False" << "";
    QTest::newRow("first option unreadable") << "Option1" << "maybe" << "True" << "Type mismatch: \"maybe\" is not a valid value";
    QTest::newRow("second option absent") << "Option2" << absent << "False" << "";
    // Boolean words are read in any letter case: true and TRUE both give True.
    QTest::newRow("second option in lower case") << "Option2" << "true" << "True" << "";
    QTest::newRow("second option unreadable") << "Option2" << "x" << "False" << "Type mismatch: \"x\" is not a valid value";
    QTest::newRow("keep sub-folders absent") << "KeepFolders" << absent << "False" << "";
    QTest::newRow("keep sub-folders") << "KeepFolders" << "TRUE" << "True" << "";
    QTest::newRow("keep sub-folders unreadable") << "KeepFolders" << "maybe" << "False" << "Type mismatch: \"maybe\" is not a valid value";
    QTest::newRow("skip converted absent") << "SkipConverted" << absent << "False" << "";
    QTest::newRow("skip converted as a number") << "SkipConverted" << "1" << "True" << "";
    // An empty text differs from an absent key: for a boolean it is a problem, while an empty
    // output folder is taken as typed.
    QTest::newRow("skip converted empty") << "SkipConverted" << "" << "False" << "Type mismatch: \"\" is not a valid value";
    // With no output folder stored, the value is the desktop folder from IsolatedSettings, ending
    // in a separator.
    QTest::newRow("output folder absent") << "Output Folder" << absent << "<desktop>" << "";
    QTest::newRow("output folder emptied") << "Output Folder" << "" << "" << "";
    QTest::newRow("output folder as typed") << "Output Folder" << "/m/out" << "/m/out" << "";
    // clang-format on
}

// A text that cannot be read gives what a new window starts with, and says why; reading writes
// nothing back.
void TestChoices::reading()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(QString, problem);
    IsolatedSettings isolated;
    // For <absent>, nothing is stored, so the read sees no key at all.
    if (text != "<absent>")
        isolated.store(key, text);

    SettingsStore store;
    // ChoiceSettings reads the store that IsolatedSettings redirected to its temporary folder.
    const StoredChoices stored = ChoiceSettings(store).read();
    const Field field = fieldOf(stored, key);
    // <desktop> stands for the isolated desktop folder with its trailing '/'.
    QCOMPARE(field.value, value == "<desktop>" ? isolated.desktopFolder() + '/' : value);
    QCOMPARE(field.problem, problem);
    // Start-up takes each value in its own step, whose error box shows the problem.
    try {
        // Without a throw, the row must expect no problem; with one, the error's text must equal
        // the expected problem.
        field.take();
        QVERIFY(problem.isEmpty());
    } catch (const RunTimeError& error) {
        QCOMPARE(error.description(), problem);
    }
    // Reading writes nothing back: the file holds only the key the test stored, or no key at all.
    QCOMPARE(QSettings(isolated.settingsFile(), QSettings::IniFormat).allKeys(),
             text == "<absent>" ? QStringList() : QStringList{key});
}

// Each choice saved reads back as it was, under the texts the window has always stored.
void TestChoices::savedChoicesReadBack()
{
    IsolatedSettings isolated;
    SettingsStore store;
    ChoiceSettings choices(store);
    choices.saveSpeed(57);
    choices.saveOutputFolder(QStringLiteral("/m/out/"));
    choices.saveKeepPitch(true);
    choices.saveBitRate(std::nullopt);
    // Option1 off and Option2 on make the save location BesideSource, as read back below.
    choices.saveSaveOptions(false, true);

    const QSettings file(isolated.settingsFile(), QSettings::IniFormat);
    QCOMPARE(file.value("Speed").toString(), QStringLiteral("57"));
    QCOMPARE(file.value("Output Folder").toString(), QStringLiteral("/m/out/"));
    QCOMPARE(file.value("KeepPitch").toString(), QStringLiteral("True"));
    // Saving no bit rate stores the list's first entry.
    QCOMPARE(file.value("kbps").toString(), QStringLiteral("Same bit rate as input file"));
    QCOMPARE(file.value("Option1").toString(), QStringLiteral("False"));
    QCOMPARE(file.value("Option2").toString(), QStringLiteral("True"));

    const ConversionChoices read = choices.read().choices();
    QCOMPARE(read.speedPercent, 57);
    QCOMPARE(read.outputFolder, QStringLiteral("/m/out/"));
    QVERIFY(read.keepPitch);
    // A default BitRate reads back for "Same bit rate as input file".
    QCOMPARE(read.kbps, BitRate());
    QCOMPARE(read.saveLocation, SaveLocation::BesideSource);

    // Saving a rate replaces the stored entry, and it reads back as that rate.
    choices.saveBitRate(64);
    QCOMPARE(choices.read().choices().kbps, BitRate(64));
}

// The list's entries and the rates they name agree in both directions.
void TestChoices::bitRateEntries()
{
    // 19 entries: the first means the source's own rate, followed by rates from 320 down to 8
    // kbps.
    QCOMPARE(BitRateEntries().size(), 19);
    QCOMPARE(BitRateEntries().first(), QStringLiteral("Same bit rate as input file"));
    QCOMPARE(BitRateEntries().at(1), QStringLiteral("320 kbps"));
    QCOMPARE(BitRateEntries().last(), QStringLiteral("8 kbps"));
    // Every entry, the first included, maps to a rate and back to the same text.
    for (const QString& entry : BitRateEntries())
        QCOMPARE(BitRateEntry(BitRateOfEntry(entry).value()), entry);
    QCOMPARE(BitRateOfEntry(QStringLiteral("128 kbps")), std::optional<BitRate>(128));
    // 100 kbps is not in the list, so it maps to no rate.
    QCOMPARE(BitRateOfEntry(QStringLiteral("100 kbps")), std::optional<BitRate>());
}

void TestChoices::encodableKbps_data()
{
    QTest::addColumn<int>("signalRate"); // of the audio SoX encodes
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<int>("mp3SampleRate");
    QTest::addColumn<QString>("sampleRateText");
    // Each sample rate against the lowest rate, 144 (which MPEG-1 lacks), 160 (the highest of
    // MPEG-2) and 320 (the highest of the list, which a lossless source asks for). What SoX's
    // encoder makes of each, measured: it makes the same rates when given the wanted ones.
    struct Row {
        int signalRate;
        QString text;
        // What comes out for each wanted rate, in the order of wanted.
        QList<int> made; // for 8, 144, 160, 320
    };
    // At 8 and 11.025 kHz, every wanted rate above 8 gives 64. At 16 and 22.05 kHz, the result
    // stops at 160. At 44.1 and 48 kHz, 8 gives 32 and 144 gives 128.
    const QList<Row> rows = {
        {8000, "8 kHz", {8, 64, 64, 64}},         {11025, "11.025 kHz", {8, 64, 64, 64}},
        {16000, "16 kHz", {8, 144, 160, 160}},    {22050, "22.05 kHz", {8, 144, 160, 160}},
        {44100, "44.1 kHz", {32, 128, 160, 320}}, {48000, "48 kHz", {32, 128, 160, 320}}};
    const QList<int> wanted = {8, 144, 160, 320};
    for (const Row& row : rows) {
        // Six sample rates times four wanted rates gives 24 rows. Each sample rate is already an
        // MP3 sample rate, so it is its own mp3SampleRate.
        for (qsizetype i = 0; i < wanted.size(); ++i)
            QTest::addRow("%d kbps at %s", wanted[i], qPrintable(row.text))
                << row.signalRate << wanted[i] << row.made[i] << row.signalRate << row.text;
    }
    // Rates an MP3 cannot have are written at the next MP3 sample rate up, else at 48 kHz.
    QTest::newRow("96 kHz is written at 48 kHz") << 96000 << 144 << 128 << 48000 << "48 kHz";
    QTest::newRow("7 kHz is written at 8 kHz") << 7000 << 320 << 64 << 8000 << "8 kHz";
    QTest::newRow("23 kHz is written at 24 kHz") << 23000 << 320 << 160 << 24000 << "24 kHz";
    // 150 is not a list rate; the nearest below it that 44.1 kHz allows is 128.
    QTest::newRow("a rate between two of the list") << 44100 << 150 << 128 << 44100 << "44.1 kHz";
    // 11.1 kHz falls between 11.025 and 12 kHz and goes up to 12 kHz.
    QTest::newRow("11.1 kHz is written at 12 kHz") << 11100 << 144 << 64 << 12000 << "12 kHz";
}

// The rate asked for, or the nearest below it that the MP3 can have, else its lowest.
void TestChoices::encodableKbps()
{
    QFETCH(int, signalRate);
    QFETCH(int, wanted);
    QFETCH(int, kbps);
    QFETCH(int, mp3SampleRate);
    QFETCH(QString, sampleRateText);
    QCOMPARE(EncodableKbps(wanted, signalRate), kbps);
    QCOMPARE(Mp3SampleRate(signalRate), mp3SampleRate);
    QCOMPARE(SampleRateText(mp3SampleRate), sampleRateText);
    // Each expected rate is one that its MP3 sample rate allows.
    QVERIFY(Mp3BitRatesAt(mp3SampleRate).contains(kbps));
}

void TestChoices::startProblem_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("location"); // folder, beside or nowhere
    QTest::addColumn<QString>("output");   // a folder, a file, missing or empty
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("keepPitch");
    QTest::addColumn<QString>("problem"); // empty: the run can start

    // One case per line.
    // clang-format off
    QTest::newRow("everything in order") << 2 << "folder" << "a folder" << 150 << true << "";
    // An empty list is reported before a missing folder or a speed of 0.
    QTest::newRow("empty list") << 0 << "folder" << "a folder" << 150 << false << "no files";
    QTest::newRow("empty list before a missing folder") << 0 << "folder" << "missing" << 0 << false << "no files";
    QTest::newRow("no folder named") << 1 << "folder" << "empty" << 100 << false << "no output folder";
    QTest::newRow("a file named as the folder") << 1 << "folder" << "a file" << 100 << false << "not a folder";
    QTest::newRow("missing folder") << 1 << "folder" << "missing" << 100 << false << "folder missing";
    // A missing folder is reported before a speed of 0.
    QTest::newRow("missing folder before speed 0") << 1 << "folder" << "missing" << 0 << true << "folder missing";
    // Beside the source, the output folder is never checked, whether missing or empty.
    QTest::newRow("beside the source, folder missing") << 1 << "beside" << "missing" << 100 << false << "";
    QTest::newRow("beside the source, no folder named") << 1 << "beside" << "empty" << 100 << false << "";
    // With neither save option, the folder is still checked.
    QTest::newRow("no save option, folder missing") << 1 << "nowhere" << "missing" << 100 << false << "folder missing";
    QTest::newRow("no save option, folder there") << 1 << "nowhere" << "a folder" << 100 << false << "";
    // Speed 0 is reported as no speed, before the keep-pitch limit.
    QTest::newRow("speed 0") << 1 << "beside" << "missing" << 0 << false << "no speed";
    QTest::newRow("speed 0 keeping the pitch") << 1 << "beside" << "missing" << 0 << true << "no speed";
    QTest::newRow("lowest speed") << 1 << "beside" << "missing" << 1 << false << "";
    // Keeping the pitch needs at least 10 %; without it, 9 % is allowed.
    QTest::newRow("pitch kept at 9 %") << 1 << "beside" << "missing" << 9 << true << "too slow";
    QTest::newRow("pitch kept at 10 %") << 1 << "beside" << "missing" << 10 << true << "";
    QTest::newRow("9 % without the pitch") << 1 << "beside" << "missing" << 9 << false << "";
    // clang-format on
}

// One check answers for the window and the command line alike; each writes its own words.
void TestChoices::startProblem()
{
    QFETCH(int, files);
    QFETCH(QString, location);
    QFETCH(QString, output);
    QFETCH(int, speed);
    QFETCH(bool, keepPitch);
    QFETCH(QString, problem);
    QTemporaryDir work;
    QFile file(work.filePath("a file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    ConversionChoices choices;
    choices.saveLocation = location == "folder"   ? SaveLocation::ToFolder
                           : location == "beside" ? SaveLocation::BesideSource
                                                  : SaveLocation::Nowhere;
    // "missing" names a path in the work folder that is never created; "a file" names the file
    // made above.
    choices.outputFolder = output == "empty" ? QString() : work.filePath(output);
    // "a folder" is the work folder itself, ending in '/'.
    if (output == "a folder")
        choices.outputFolder = work.path() + '/';
    choices.speedPercent = speed;
    choices.keepPitch = keepPitch;

    const QHash<QString, StartProblem> problems = {
        {"no files", StartProblem::NoFiles},
        {"no output folder", StartProblem::NoOutputFolder},
        {"not a folder", StartProblem::OutputIsNotAFolder},
        {"folder missing", StartProblem::OutputFolderMissing},
        {"no speed", StartProblem::NoSpeed},
        {"too slow", StartProblem::TooSlowToKeepPitch},
    };
    const std::optional<StartProblem> expected =
        problem.isEmpty() ? std::nullopt : std::optional(problems.value(problem));
    QCOMPARE(StartProblemOf(choices, files), expected);
    // ChoicesProblem takes no file count, so it is compared only when there are files, where both
    // checks must agree.
    if (files > 0)
        QCOMPARE(ChoicesProblem(choices), expected);
}

QTEST_GUILESS_MAIN(TestChoices)
#include "tst_choices.moc"
