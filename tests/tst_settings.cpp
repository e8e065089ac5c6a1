// The settings store, its text conversions, the error report text and the application title.

#include "dialogs/ErrorBox.h"
#include "engine/choices/SettingsStore.h"
#include "engine/platform/ApplicationTitle.h"
#include "engine/platform/RunTimeError.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSettings>
#include <QTest>
#include <unistd.h>

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void wholeNumbers_data();
    void wholeNumbers();
    void booleans_data();
    void booleans();

    void absentKeysGiveTheirDefault();
    void writesReachTheStoreAtOnce();
    void unwritableStoreRaises();
    void unreadableStore_data();
    void unreadableStore();

    void errorLocationTexts_data();
    void errorLocationTexts();
    void errorReportText();
    void guardedRoutineGoesOnAfterAFailingStep();
    void applicationTitle_data();
    void applicationTitle();
};

void TestSettings::wholeNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("valid");
    // The valid rows show round-half-to-even: 150.5 gives 150, 151.5 gives 152 and -0.5 gives 0,
    // while 150.6 still rounds up to 151.
    QTest::newRow("whole") << "150" << 150 << true;
    QTest::newRow("fraction rounds up") << "150.6" << 151 << true;
    QTest::newRow("half to even below") << "150.5" << 150 << true;
    QTest::newRow("half to even above") << "151.5" << 152 << true;
    QTest::newRow("blanks around") << " 42 " << 42 << true;
    QTest::newRow("negative half") << "-0.5" << 0 << true;
    QTest::newRow("zero") << "0" << 0 << true;
    QTest::newRow("letters") << "abc" << 0 << false;
    QTest::newRow("empty") << "" << 0 << false;
    // Text after the number makes the whole conversion fail; only blanks at the ends are trimmed.
    QTest::newRow("number with a unit") << "999 kbps" << 0 << false;
    // 1e30 parses as a number but lies outside int range, so it raises instead of being clipped.
    QTest::newRow("too large") << "1e30" << 0 << false;
}

void TestSettings::wholeNumbers()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QFETCH(bool, valid);
    // Invalid text must raise RunTimeError rather than return 0 as a default.
    if (valid)
        QCOMPARE(ToWholeNumber(text), expected);
    else
        QVERIFY_THROWS_EXCEPTION(RunTimeError, ToWholeNumber(text));
}

void TestSettings::booleans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("valid");
    // True and False match in any letter case. Numbers count too: 0 is false and any other value,
    // including -1 and 0.5, is true.
    QTest::newRow("True") << "True" << true << true;
    QTest::newRow("upper case") << "TRUE" << true << true;
    QTest::newRow("lower case false") << "false" << false << true;
    QTest::newRow("one") << "1" << true << true;
    QTest::newRow("zero") << "0" << false << true;
    QTest::newRow("minus one") << "-1" << true << true;
    QTest::newRow("fraction") << "0.5" << true << true;
    QTest::newRow("maybe") << "maybe" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void TestSettings::booleans()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QFETCH(bool, valid);
    if (valid)
        QCOMPARE(ToBoolean(text), expected);
    else
        QVERIFY_THROWS_EXCEPTION(RunTimeError, ToBoolean(text));
    // BooleanText is checked in every row. It always writes the capitalised form, which ToBoolean
    // reads back.
    QCOMPARE(BooleanText(true), QStringLiteral("True"));
    QCOMPARE(BooleanText(false), QStringLiteral("False"));
}

void TestSettings::absentKeysGiveTheirDefault()
{
    IsolatedSettings isolated;
    SettingsStore store;
    // An absent key returns the default given in the call, whether a number in text form or an
    // empty string.
    QCOMPARE(store.GetSetting("Speed", "100"), QStringLiteral("100"));
    QCOMPARE(store.GetSetting(SettingKey::LastFolder, QString()), QString());
    // The store opens the file chosen by IsolatedSettings, so these tests never touch the user's
    // real settings.
    QCOMPARE(store.fileName(), isolated.settingsFile());
}

void TestSettings::writesReachTheStoreAtOnce()
{
    IsolatedSettings isolated;
    SettingsStore store;
    // Quotes, a '$' and non-ASCII letters must be stored without being expanded or changed.
    store.SaveSetting("Output Folder", "/home/u/My \"Out\" $dir/Ærø/");
    store.SaveSetting("kbps", "Same bit rate as input file");

    // Another copy of the program sees the values without this one closing its store.
    QSettings other(isolated.settingsFile(), QSettings::IniFormat);
    QCOMPARE(other.value("Output Folder").toString(),
             QStringLiteral("/home/u/My \"Out\" $dir/Ærø/"));
    QCOMPARE(other.value("kbps").toString(), QStringLiteral("Same bit rate as input file"));
}

void TestSettings::unwritableStoreRaises()
{
    // Root ignores file permissions, so the write would succeed and the test could not fail as
    // intended.
    if (::geteuid() == 0)
        QSKIP("permissions are not enforced for root");
    IsolatedSettings isolated;
    SettingsStore store;
    store.SaveSetting("Speed", "120");
    // Both the file and its folder are made unwritable, so the store can neither change the file
    // in place nor put a new file in its place.
    QFile::setPermissions(isolated.settingsFile(), QFileDevice::ReadOwner);
    QFile::setPermissions(isolated.configFolder() + "/Quillmere",
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    try {
        store.SaveSetting("Speed", "130");
        QFAIL("a store that cannot be written must raise");
    } catch (const RunTimeError& error) {
        // The error text must name the settings file so the user can find it.
        QVERIFY2(error.description().contains(isolated.settingsFile()),
                 qPrintable(error.description()));
    }
    // Write permission is given back so the temporary folder can be deleted afterwards.
    QFile::setPermissions(isolated.configFolder() + "/Quillmere",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestSettings::unreadableStore_data()
{
    // An empty content cell selects random bytes from fillWithGarbage instead of literal text.
    QTest::addColumn<QByteArray>("content"); // empty: binary garbage
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("writable");
    QTest::newRow("well formed") << QByteArray("[General]\nSpeed=90\n") << true << true;
    QTest::newRow("binary garbage") << QByteArray() << false << true;
    // A section header missing its closing ']' makes the file unreadable, just as binary bytes do.
    QTest::newRow("section header without its end")
        << QByteArray("[General\nSpeed=90\n") << false << true;
    QTest::newRow("binary garbage in a locked folder") << QByteArray() << false << false;
}

void TestSettings::unreadableStore()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);
    QFETCH(bool, writable);
    if (!writable && ::geteuid() == 0)
        QSKIP("permissions are not enforced for root");
    IsolatedSettings isolated;
    QVERIFY(content.isEmpty() ? isolated.fillWithGarbage()
                              : WriteTestFile(isolated.settingsFile(), content));
    const QString folder = isolated.configFolder() + "/Quillmere";
    if (!writable) {
        QFile::setPermissions(isolated.settingsFile(), QFileDevice::ReadOwner);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    SettingsStore store;
    if (readable) {
        // A well-formed file leaves readProblem empty. An unreadable one gives text that says so
        // and names the file.
        QCOMPARE(store.readProblem(), QString());
    } else {
        QVERIFY2(store.readProblem().contains("cannot be read") &&
                     store.readProblem().contains(isolated.settingsFile()),
                 qPrintable(store.readProblem()));
    }

    // Only a write that fails is reported as one, at every save.
    for (const QString& speed : {QStringLiteral("120"), QStringLiteral("130")}) {
        try {
            store.SaveSetting("Speed", speed);
            QVERIFY2(writable, "a store that cannot be written must raise");
        } catch (const RunTimeError& error) {
            QVERIFY2(!writable, qPrintable(error.description()));
            QVERIFY2(error.description().contains("cannot be written"),
                     qPrintable(error.description()));
        }
    }
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (writable) {
        QSettings other(isolated.settingsFile(), QSettings::IniFormat);
        // After the saves, the rewritten file reads cleanly with the last value, so the unreadable
        // content has been replaced.
        QCOMPARE(other.value("Speed").toString(), QStringLiteral("130"));
        QCOMPARE(other.status(), QSettings::NoError);
    }
}

void TestSettings::errorLocationTexts_data()
{
    QTest::addColumn<ReportingPlace>("place");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("start-up") << ReportingPlace::StartUp << "in Corvatune2021/08/31.Form1.Form_Load ";
    QTest::newRow("add files") << ReportingPlace::AddFiles << "in Corvatune2021/08/31.Form1.PushButton1_Click ";
    QTest::newRow("start converting") << ReportingPlace::StartConverting << "in Corvatune2021/08/31.Form1.PushButton2_Click ";
    QTest::newRow("add folder tree") << ReportingPlace::AddFolderTree << "in Corvatune2021/08/31.Form1.PushButton3_Click ";
    QTest::newRow("clear list") << ReportingPlace::clear << "in Corvatune2021/08/31.Form1.PushButton4_Click ";
    QTest::newRow("load samples") << ReportingPlace::LoadSamples << "in Corvatune2021/08/31.Form1.PushButton5_Click ";
    QTest::newRow("choose output folder") << ReportingPlace::ChooseOutputFolder << "in Corvatune2021/08/31.Form1.PushButton7_Click ";
    QTest::newRow("folder walk") << ReportingPlace::FolderWalk << "in Dunmarrow2021/08/31.AddFolder.GetSubDirectories2016 ";
    QTest::newRow("bit-rate probe") << ReportingPlace::BitrateProbe << "in Corvatune2021/08/31.GetBitrate.GetBitrateOfMP3 ";
    // clang-format on
}

void TestSettings::errorLocationTexts()
{
    QFETCH(ReportingPlace, place);
    QFETCH(QString, expected);
    QCOMPARE(ErrorReport::locationText(place), expected);
}

void TestSettings::errorReportText()
{
    const QString location = ErrorReport::locationText(ReportingPlace::StartConverting);
    // The location's trailing blank is the only space before "at line". Message and location are
    // joined by CR LF, and a bare "\r\r" comes before the closing request.
    QCOMPARE(ErrorReport::text("Type mismatch", location, 134),
             QStringLiteral(
                 "Type mismatch\r\nin Corvatune2021/08/31.Form1.PushButton2_Click at line 134"
                 "\r\rPlease email screenshot of this message to support@brindlewave.example"));
}

void TestSettings::guardedRoutineGoesOnAfterAFailingStep()
{
    ScriptedDialogs dialogs;
    GuardedRoutine routine(dialogs, ReportingPlace::StartUp);
    QStringList ran;
    // step returns true when its function finishes and false when it throws.
    QVERIFY(routine.step(100, [&] { ran << "100"; }));
    QVERIFY(!routine.step(102, [&] { throw RunTimeError("Bad value"); }));
    // Exceptions that are not RunTimeError are caught as well, and their what() text becomes the
    // message.
    QVERIFY(!routine.step(104, [&] { throw std::runtime_error("Library failure"); }));
    // A failed step does not stop the routine; later steps still run.
    QVERIFY(routine.step(106, [&] { ran << "106"; }));

    QCOMPARE(ran, (QStringList{"100", "106"}));
    // Each failing step shows one warning titled "Application Error", with the step's number given
    // as the line.
    QCOMPARE(dialogs.shown.size(), 2);
    QCOMPARE(dialogs.shown[0].title, QStringLiteral("Application Error"));
    QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Warning);
    QVERIFY(dialogs.shown[0].text.startsWith(
        "Bad value\r\nin Corvatune2021/08/31.Form1.Form_Load at line 102\r\r"));
    QVERIFY(dialogs.shown[1].text.startsWith("Library failure\r\n"));
    QVERIFY(dialogs.shown[1].text.contains("at line 104\r\r"));
}

void TestSettings::applicationTitle_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("one word stays") << "Brindlewave" << "Brindlewave";
    // Here the text is only 22 characters, yet one word is still removed. The last word is always
    // dropped once before the length matters.
    QTest::newRow("last word cut once") << "Brindlewave Speed Tool" << "Brindlewave Speed";
    // Dropping the last word of this 60-character name leaves 49 characters, still over 40, so one
    // more word goes, leaving 39.
    QTest::newRow("cut until 40 or shorter") << "Brindlewave Batch MP3 Speed Changer For Everybody Everywhere" << "Brindlewave Batch MP3 Speed Changer For";
    // A single word longer than 40 characters has nothing to drop and is cut to its first 40
    // characters.
    QTest::newRow("one long word cut to 40") << QString(50, 'x') << QString(40, 'x');
    // clang-format on
}

void TestSettings::applicationTitle()
{
    QFETCH(QString, product);
    QFETCH(QString, expected);
    QCOMPARE(ApplicationTitleFor(product), expected);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
