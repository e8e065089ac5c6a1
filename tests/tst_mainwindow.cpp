// The main window: its controls, the start-up sequence and the options panel.

#include "dialogs/RunReport.h"
#include "engine/list/FileListModel.h"
#include "engine/platform/TerminationSignals.h"
#include "support/AudioFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "window/CaptionProgressBar.h"
#include "window/MainWindow.h"
#include "window/OptionsPanel.h"
#include "window/RunEndNotice.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

// One window over an isolated store; values are stored by hand before start-up runs.
struct Fixture {
    // Holds the isolated settings store; tests call its store() before start() so that start-up
    // finds those values already present.
    IsolatedSettings isolated;
    // Records each dialog the window asks for. Tests read `shown`, `messages()` and
    // `errorReports()` from it, and queue answers in `folderAnswers` before clicking.
    ScriptedDialogs dialogs;
    // Held by pointer so that a test can `reset()` it and call `start()` again, which runs a
    // second start-up over the same store.
    std::unique_ptr<MainWindow> window;

    // Points the window at the scripted dialogs and the built program folder, then runs startUp(),
    // which reads the store and restores the controls. Values must therefore be stored before this
    // call. A second call after `window.reset()` acts as a restart.
    void start()
    {
        MainWindow::Environment environment;
        environment.dialogs = &dialogs;
        environment.programFolder = BuiltProgramFolder();
        window = std::make_unique<MainWindow>(environment);
        window->startUp();
    }

    // Finds a descendant by object name. A missing control calls qFatal, which ends the whole test
    // run rather than failing only the current test, so a renamed control stops every test that
    // uses it.
    template <typename T> T* control(const char* name) const
    {
        T* found = window->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    // Reads the key back through a new QSettings over the isolated INI file. An absent key yields
    // the marker "<absent>", so tests can tell a missing key apart from a stored empty string.
    QString stored(const QString& key) const
    {
        QSettings settings(isolated.settingsFile(), QSettings::IniFormat);
        return settings.value(key, QStringLiteral("<absent>")).toString();
    }
};

} // namespace

// Each private slot is one test. A slot ending in `_data` supplies the rows for the test of the
// same name, which then runs once per row.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void controlsAsLaidOut();
    void firstStartOnAnEmptyStore();
    void storedSpeedMovesTheSlider();
    void storedLoudnessIsShown_data();
    void storedLoudnessIsShown();
    void keepPitchIsRemembered_data();
    void keepPitchIsRemembered();
    void libraryChoicesAreRemembered_data();
    void libraryChoicesAreRemembered();
    void optionCombinations_data();
    void optionCombinations();
    void corruptValues_data();
    void corruptValues();

    void sliderStoresAndCaptions_data();
    void sliderStoresAndCaptions();
    void clickOnTheSliderThumbStoresAndCaptions();
    void bitRateChoiceIsStored();
    void optionsEnableTheFolderBox();
    void typedFolderIsStoredAsTyped();
    void folderButton_data();
    void folderButton();
    void folderButtonCancelChangesNothing();
    void unwritableStoreIsReportedOnce();
    void damagedStoreIsReportedOnceAsUnreadable();

    void progressCaptionIsAccessible();
    void terminationSignalsArriveThroughTheEventLoop_data();
    void terminationSignalsArriveThroughTheEventLoop();

    void lengthColumnFillsInTheBackground();
    void sessionBus_data();
    void sessionBus();
    void noticeWithoutSessionBusSaysNothing();
};

// Starts once over an empty store and checks the fixed layout: window size and flags, button
// captions and geometry, group titles, the list's columns, slider settings, check box placement,
// combo entries and the keyboard order.
void TestMainWindow::controlsAsLaidOut()
{
    Fixture f;
    f.start();
    MainWindow& w = *f.window;
    QCOMPARE(w.size(), QSize(536, 572));
    QCOMPARE(w.windowTitle(), QStringLiteral("Brindlewave"));
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.palette().color(QPalette::Window), QColor(Qt::white));

    struct Expected {
        const char* name;
        QString caption;
        QRect geometry;
    };
    // Each row gives a button's object name, its caption and its exact geometry. The loop below
    // also requires every one of them to use a bold 11.25-point font.
    const QList<Expected> buttons = {
        {"PushButton1", "Add MP3 File(s)", {8, 183, 256, 27}},
        {"PushButton3", "Add All MP3 File(s) In Folder", {272, 183, 256, 27}},
        {"PushButton2", "Start Converting", {8, 502, 388, 27}},
        {"PushButton8", "Stop", {404, 502, 124, 27}},
        {"PushButton4", "Clear List", {8, 217, 256, 27}},
        {"PushButton5", "Load Sample/Example Files", {272, 217, 256, 27}},
        {"PushButton7", "...", {400, 8, 40, 23}},
        {"PushButton9", "Listen", {308, 19, 88, 27}},
    };
    for (const Expected& e : buttons) {
        auto* button = f.control<QPushButton>(e.name);
        QCOMPARE(button->text(), e.caption);
        QCOMPARE(button->geometry(), e.geometry);
        QVERIFY(button->font().bold());
        QCOMPARE(button->font().pointSizeF(), 11.25);
    }
    QCOMPARE(f.control<QGroupBox>("Frame2")->title(), QStringLiteral("Speed"));
    QCOMPARE(f.control<QGroupBox>("Frame3")->title(), QStringLiteral("Kilobits Per Second"));
    QCOMPARE(f.control<QGroupBox>("Frame5")->title(), QStringLiteral("Save Option"));
    QCOMPARE(f.control<QGroupBox>("Frame1")->title(), QString());
    QCOMPARE(f.control<QRadioButton>("Option1")->text(),
             QStringLiteral("Save results to this folder:"));
    QCOMPARE(f.control<QRadioButton>("Option2")->text(),
             QStringLiteral("Save results in folder of original file"));
    QCOMPARE(f.control<CaptionProgressBar>("ProgressBar1")->caption(),
             QStringLiteral("Progress Bar"));
    // Command1 lies wholly left of the window's origin, so it is never seen; the focus-order walk
    // below starts and ends at it.
    QVERIFY(f.control<QPushButton>("Command1")->geometry().right() < 0);

    auto* list = f.control<QTreeView>("ListView1");
    QCOMPARE(list->geometry(), QRect(8, 8, 520, 169));
    QCOMPARE(list->model()->columnCount(), 2);
    QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("MP3 File(s)"));
    QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Length"));
    // The paths and their lengths share the designed width; a ten-hour length fits.
    QCOMPARE(list->header()->sectionSize(0) + list->header()->sectionSize(1), 467);
    QVERIFY(list->header()->sectionSize(1) >
            list->fontMetrics().horizontalAdvance(QStringLiteral("10:00:00")));
    // With integer arithmetic, 467 * 3 / 4 = 350, so the path column must be at least 351 pixels
    // wide.
    QVERIFY(list->header()->sectionSize(0) > 467 * 3 / 4);
    QCOMPARE(list->model()->rowCount(), 0);
    QCOMPARE(list->toolTip(),
             QStringLiteral("Drag and drop files here. Double-click item to remove it. "
                            "Move | line to right and out of window to reveal full names."));

    // The range is 0 to 200, and the default value is 100. Tracking is off, so the value only
    // changes when the thumb is let go; sliderStoresAndCaptions relies on this.
    auto* slider = f.control<QSlider>("Slider1");
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 200);
    QCOMPARE(slider->pageStep(), 10);
    QCOMPARE(slider->tickInterval(), 10);
    QVERIFY(!slider->hasTracking());
    // The slider must end to the left of the Keep pitch box, so the two never overlap.
    QCOMPARE(slider->geometry().right() < f.control<QCheckBox>("Check1")->geometry().left(), true);
    QCOMPARE(f.control<QCheckBox>("Check1")->text(), QStringLiteral("Keep pitch"));
    QVERIFY(!f.control<QCheckBox>("Check1")->isChecked());
    // Stop starts disabled after start-up.
    QVERIFY(!f.control<QPushButton>("PushButton8")->isEnabled());

    // "Keep sub-folders" sits under the folder row, in its frame; "Skip files already
    // converted" beside the second option; the frame ends above "Start Converting".
    auto* keepFolders = f.control<QCheckBox>("Check2");
    auto* skip = f.control<QCheckBox>("Check3");
    QCOMPARE(keepFolders->text(), QStringLiteral("Keep sub-folders"));
    QCOMPARE(skip->text(), QStringLiteral("Skip files already converted"));
    QCOMPARE(keepFolders->parentWidget(), f.control<QWidget>("Frame1"));
    QVERIFY(keepFolders->geometry().top() > f.control<QLineEdit>("Text1")->geometry().bottom());
    QVERIFY(f.control<QWidget>("Frame1")->rect().contains(keepFolders->geometry()));
    QCOMPARE(skip->parentWidget(), f.control<QWidget>("Frame5"));
    QVERIFY(f.control<QWidget>("Frame5")->rect().contains(skip->geometry()));
    QVERIFY(f.control<QRadioButton>("Option2")->geometry().right() < skip->geometry().left());
    QVERIFY(f.control<QWidget>("Frame1")->geometry().bottom() <
            f.control<QRadioButton>("Option2")->geometry().top());
    QVERIFY(f.control<QWidget>("Frame5")->geometry().bottom() <
            f.control<QPushButton>("PushButton2")->geometry().top());
    // Both boxes start unchecked, and each one's preferred width fits inside the width it was
    // given, so neither caption is clipped.
    for (QCheckBox* box : {keepFolders, skip}) {
        QVERIFY(!box->isChecked());
        QVERIFY(box->sizeHint().width() <= box->width());
    }

    // Not editable, so only the listed entries can be chosen. The order matters:
    // bitRateChoiceIsStored picks index 0 ("Same bit rate as input file") and the last index ("8
    // kbps").
    auto* combo = f.control<QComboBox>("Combo1");
    QVERIFY(!combo->isEditable());
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    QCOMPARE(entries,
             (QStringList{"Same bit rate as input file", "320 kbps", "256 kbps", "224 kbps",
                          "192 kbps", "160 kbps", "144 kbps", "128 kbps", "112 kbps", "96 kbps",
                          "80 kbps", "64 kbps", "56 kbps", "48 kbps", "40 kbps", "32 kbps",
                          "24 kbps", "16 kbps", "8 kbps"}));
    auto* loudness = f.control<QComboBox>("Combo3");
    QCOMPARE(f.control<QGroupBox>("Frame6")->title(), QStringLiteral("Loudness"));
    QVERIFY(!loudness->isEditable());
    entries.clear();
    for (int i = 0; i < loudness->count(); ++i)
        entries << loudness->itemText(i);
    // Entries show U+2212, the true minus sign, but the store holds an ASCII hyphen. Index 2, "−18
    // LUFS (spoken word)", is stored as "-18".
    const QString minus(QChar(0x2212));
    QCOMPARE(entries, (QStringList{"Unchanged", minus + "16 LUFS (podcasts)",
                                   minus + "18 LUFS (spoken word)", minus + "20 LUFS (audiobooks)",
                                   minus + "23 LUFS (broadcast)"}));
    QCOMPARE(loudness->currentText(), QStringLiteral("Unchanged"));
    loudness->setCurrentIndex(2);
    QCOMPARE(f.stored("Loudness"), QStringLiteral("-18"));

    // The keyboard order, starting at the hidden focus holder.
    const QStringList order = {
        "Command1",    "ListView1",   "ProgressBar1", "PushButton1", "PushButton3", "PushButton2",
        "PushButton8", "PushButton4", "PushButton5",  "Frame2",      "Slider1",     "PushButton9",
        "Check1",      "Check4",      "Frame3",       "Combo1",      "Combo2",      "Frame6",
        "Combo3",      "Frame5",      "Option1",      "Option2",     "Frame1",      "Text1",
        "PushButton7", "Check2",      "Check3"};
    // Follows nextInFocusChain from Command1 until the walk returns to it. Only names found in
    // `order` are recorded, each only the first time, so unnamed and unlisted widgets in the chain
    // are skipped. A listed control that is missing from the chain, or comes out of order, makes
    // the lists differ.
    QStringList chain;
    QWidget* widget = f.control<QWidget>("Command1");
    do {
        if (order.contains(widget->objectName()) && !chain.contains(widget->objectName()))
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != f.control<QWidget>("Command1"));
    QCOMPARE(chain, order);
    // Neither start-up nor the checks above may raise any dialog.
    QVERIFY(f.dialogs.shown.isEmpty());
}

// With nothing stored, start-up must show these defaults: speed 100, a plain "Speed" title, the
// desktop folder with a trailing "/", 128 kbps, and the first save option with its folder frame
// enabled.
void TestMainWindow::firstStartOnAnEmptyStore()
{
    Fixture f;
    f.start();
    QCOMPARE(f.control<QSlider>("Slider1")->value(), 100);
    QCOMPARE(f.control<QGroupBox>("Frame2")->title(), QStringLiteral("Speed"));
    QCOMPARE(f.control<QLineEdit>("Text1")->text(), f.isolated.desktopFolder() + "/");
    QCOMPARE(f.control<QComboBox>("Combo1")->currentText(), QStringLiteral("128 kbps"));
    QVERIFY(f.control<QRadioButton>("Option1")->isChecked());
    QVERIFY(!f.control<QRadioButton>("Option2")->isChecked());
    QVERIFY(f.control<QGroupBox>("Frame1")->isEnabled());

    // Start-up writes the default folder and bit rate into the store but leaves Speed unwritten,
    // which is why the title stays a plain "Speed".
    QCOMPARE(f.stored("Output Folder"), f.isolated.desktopFolder() + "/");
    QCOMPARE(f.stored("Speed"), QStringLiteral("<absent>"));
    QCOMPARE(f.stored("kbps"), QStringLiteral("128 kbps"));
    // The first option was selected already, so restoring it ran no click handler.
    QCOMPARE(f.stored("Option1"), QStringLiteral("<absent>"));
    QCOMPARE(f.stored("Option2"), QStringLiteral("<absent>"));
    QVERIFY(f.dialogs.shown.isEmpty());
}

// A stored "150" moves the slider and adds the percentage to the title: "Speed (150%)". The stored
// text is left as it was.
void TestMainWindow::storedSpeedMovesTheSlider()
{
    Fixture f;
    f.isolated.store("Speed", "150");
    f.start();
    QCOMPARE(f.control<QSlider>("Slider1")->value(), 150);
    QCOMPARE(f.control<QGroupBox>("Frame2")->title(), QStringLiteral("Speed (150%)"));
    QCOMPARE(f.stored("Speed"), QStringLiteral("150"));
}

void TestMainWindow::storedLoudnessIsShown_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    const QString minus(QChar(0x2212));
    // The first row matches an entry and shows that entry's full text. The second matches no entry
    // and is shown as "−19.5 LUFS", with the true minus sign and no description.
    QTest::newRow("an entry's target") << "-20" << minus + "20 LUFS (audiobooks)";
    QTest::newRow("a target no entry names") << "-19.5" << minus + "19.5 LUFS";
    QTest::newRow("unchanged") << "Unchanged"
                               << "Unchanged";
}

// Besides checking the shown text, this confirms that start-up does not rewrite the stored value
// in another form, and that none of these values raises a dialog.
void TestMainWindow::storedLoudnessIsShown()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    Fixture f;
    f.isolated.store("Loudness", stored);
    f.start();
    QCOMPARE(f.control<QComboBox>("Combo3")->currentText(), shown);
    QCOMPARE(f.stored("Loudness"), stored);
    QVERIFY(f.dialogs.shown.isEmpty());
}

void TestMainWindow::keepPitchIsRemembered_data()
{
    // A stored "tRUE" must read as checked, so matching ignores letter case.
    QTest::addColumn<QString>("stored"); // empty: no value stored
    QTest::addColumn<bool>("checked");
    QTest::newRow("nothing stored") << "" << false;
    QTest::newRow("true") << "True" << true;
    QTest::newRow("false") << "False" << false;
    QTest::newRow("any letter case") << "tRUE" << true;
}

void TestMainWindow::keepPitchIsRemembered()
{
    QFETCH(QString, stored);
    QFETCH(bool, checked);
    Fixture f;
    if (!stored.isEmpty())
        f.isolated.store("KeepPitch", stored);
    f.start();
    auto* box = f.control<QCheckBox>("Check1");
    QCOMPARE(box->isChecked(), checked);
    QVERIFY(f.dialogs.errorReports().isEmpty());
    // The options panel must report the same choice as the box, both after start-up and after the
    // click.
    QCOMPARE(f.window->optionsPanel().current().keepPitch, checked);

    // Clicks 8 pixels from the left edge at half height, where the indicator is, which toggles the
    // box. The value written back is always "True" or "False" in this letter case, whatever was
    // read: a stored "tRUE" becomes "False".
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QCOMPARE(f.stored("KeepPitch"), checked ? QStringLiteral("False") : QStringLiteral("True"));
    QCOMPARE(f.window->optionsPanel().current().keepPitch, !checked);
}

void TestMainWindow::libraryChoicesAreRemembered_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored"); // empty: no value stored
    QTest::addColumn<bool>("checked");
    // clang-format off
    QTest::newRow("keep sub-folders, nothing stored") << "Check2" << "KeepFolders" << "" << false;
    QTest::newRow("keep sub-folders, true") << "Check2" << "KeepFolders" << "True" << true;
    // A number counts as true: "-1" checks the box.
    QTest::newRow("keep sub-folders, a number") << "Check2" << "KeepFolders" << "-1" << true;
    QTest::newRow("skip, nothing stored") << "Check3" << "SkipConverted" << "" << false;
    QTest::newRow("skip, any letter case") << "Check3" << "SkipConverted" << "tRUE" << true;
    QTest::newRow("skip, false") << "Check3" << "SkipConverted" << "False" << false;
    QTest::newRow("shorten pauses, nothing stored") << "Check4" << "ShortenPauses" << "" << false;
    QTest::newRow("shorten pauses, true") << "Check4" << "ShortenPauses" << "True" << true;
    // clang-format on
}

void TestMainWindow::libraryChoicesAreRemembered()
{
    QFETCH(QString, box);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(bool, checked);
    Fixture f;
    if (!stored.isEmpty())
        f.isolated.store(key, stored);
    f.start();
    f.window->show();
    auto* check = f.control<QCheckBox>(qPrintable(box));
    // Maps the row's key to its ConversionChoices field. Any key other than the two named falls
    // through to skipConverted, so a new row with another key would compare against that field.
    const auto chosen = [&f, &key] {
        const ConversionChoices choices = f.window->optionsPanel().current();
        return key == "KeepFolders"     ? choices.keepFolders
               : key == "ShortenPauses" ? choices.shortenPauses
                                        : choices.skipConverted;
    };
    QCOMPARE(check->isChecked(), checked);
    QCOMPARE(chosen(), checked);
    QVERIFY(f.dialogs.errorReports().isEmpty());

    // Same click point as in keepPitchIsRemembered. The stored text becomes the capitalised
    // opposite of the state read at start-up.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    QCOMPARE(f.stored(key), checked ? QStringLiteral("False") : QStringLiteral("True"));
    QCOMPARE(chosen(), !checked);
}

void TestMainWindow::optionCombinations_data()
{
    QTest::addColumn<QString>("option1");
    QTest::addColumn<QString>("option2");
    QTest::addColumn<bool>("selected1");
    QTest::addColumn<bool>("selected2");
    QTest::addColumn<QString>("stored1");
    QTest::addColumn<QString>("stored2");
    // clang-format off
    // Selecting the option that is selected already runs no click handler: the store keeps its
    // text.
    QTest::newRow("first") << "True" << "False" << true << false << "True" << "False";
    QTest::newRow("second") << "False" << "True" << false << true << "False" << "True";
    // When both are true, selecting Option2 runs its click handler, which writes both keys; that
    // is why Option1's stored text turns into "False".
    QTest::newRow("both true: the later wins") << "True" << "True" << false << true << "False" << "True";
    // When both are false, neither option is selected, so the folder frame, text box and picker
    // button are all disabled.
    QTest::newRow("both false: none") << "False" << "False" << false << false << "False" << "False";
    // Numbers are read as truth values: "0" is false and "-1" is true, so the second option is
    // selected and both keys are rewritten.
    QTest::newRow("numbers") << "0" << "-1" << false << true << "False" << "True";
    // Option1 is the default selection, so restoring it runs no handler, and the odd letter case
    // stays in the store.
    QTest::newRow("any letter case") << "tRUE" << "FALSE" << true << false << "tRUE" << "FALSE";
    // clang-format on
}

// The folder frame, the folder text and the picker button must be enabled exactly when the first
// option ends up selected, and no row may produce an error report.
void TestMainWindow::optionCombinations()
{
    QFETCH(QString, option1);
    QFETCH(QString, option2);
    QFETCH(bool, selected1);
    QFETCH(bool, selected2);
    QFETCH(QString, stored1);
    QFETCH(QString, stored2);
    Fixture f;
    f.isolated.store("Option1", option1);
    f.isolated.store("Option2", option2);
    f.start();
    QCOMPARE(f.control<QRadioButton>("Option1")->isChecked(), selected1);
    QCOMPARE(f.control<QRadioButton>("Option2")->isChecked(), selected2);
    QCOMPARE(f.control<QGroupBox>("Frame1")->isEnabled(), selected1);
    QCOMPARE(f.control<QLineEdit>("Text1")->isEnabled(), selected1);
    QCOMPARE(f.control<QPushButton>("PushButton7")->isEnabled(), selected1);
    QCOMPARE(f.stored("Option1"), stored1);
    QCOMPARE(f.stored("Option2"), stored2);
    QVERIFY(f.dialogs.errorReports().isEmpty());
}

// Each row stores one unreadable or out-of-range value; the slider's maximum is 200 and 250 lies
// above it. `line` is the number that the single error report must name after "at line".
void TestMainWindow::corruptValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("line");
    // clang-format off
    QTest::newRow("speed letters") << "Speed" << "abc" << 134;
    QTest::newRow("speed out of range") << "Speed" << "250" << 134;
    QTest::newRow("unknown bit rate") << "kbps" << "999 kbps" << 176;
    QTest::newRow("first option maybe") << "Option1" << "maybe" << 178;
    QTest::newRow("second option maybe") << "Option2" << "maybe" << 180;
    QTest::newRow("keep pitch maybe") << "KeepPitch" << "maybe" << 140;
    QTest::newRow("keep sub-folders maybe") << "KeepFolders" << "maybe" << 142;
    QTest::newRow("skip maybe") << "SkipConverted" << "maybe" << 144;
    QTest::newRow("loudness out of range") << "Loudness" << "-45" << 177;
    // clang-format on
}

void TestMainWindow::corruptValues()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, line);
    Fixture f;
    // Storing a folder first lets the test confirm that restoring went on past the bad value.
    f.isolated.store("Output Folder", "/music/out/");
    f.isolated.store(key, value);
    f.start();

    const QStringList reports = f.dialogs.errorReports();
    QCOMPARE(reports.size(), 1);
    // The report must contain the fixed location text with this row's number in it, preceded by
    // "\r\n" and followed by "\r\r".
    QVERIFY2(
        reports.first().contains(
            QStringLiteral("\r\nin Corvatune2021/08/31.Form1.Form_Load at line %1\r\r").arg(line)),
        qPrintable(reports.first()));
    // The stored value itself must appear in the report's text.
    QVERIFY2(reports.first().contains(value), "the description names the stored value");

    // Everything else is restored all the same.
    QCOMPARE(f.control<QLineEdit>("Text1")->text(), QStringLiteral("/music/out/"));
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Brindlewave"));
    // A bad speed leaves the slider at its default of 100 and the title plain; any other bad key
    // must not disturb the slider either.
    if (key == "Speed") {
        QCOMPARE(f.control<QSlider>("Slider1")->value(), 100);
        QCOMPARE(f.control<QGroupBox>("Frame2")->title(), QStringLiteral("Speed"));
    } else {
        QCOMPARE(f.control<QSlider>("Slider1")->value(), 100);
    }
    // An unknown bit rate leaves the combo box with no current item (index -1) instead of falling
    // back to 128 kbps; any other bad key leaves 128 kbps selected.
    if (key == "kbps")
        QCOMPARE(f.control<QComboBox>("Combo1")->currentIndex(), -1);
    else
        QCOMPARE(f.control<QComboBox>("Combo1")->currentText(), QStringLiteral("128 kbps"));
    // The folder box follows the first option, whatever the store held.
    QCOMPARE(f.control<QGroupBox>("Frame1")->isEnabled(),
             f.control<QRadioButton>("Option1")->isChecked());
}

void TestMainWindow::sliderStoresAndCaptions_data()
{
    QTest::addColumn<int>("value");
    // The two end rows check the limits of the 0 to 200 range: 0 gives "Speed (0%)" and a stored
    // "0".
    QTest::newRow("faster") << 150;
    QTest::newRow("left end") << 0;
    QTest::newRow("right end") << 200;
}

// Holding the slider down and moving its position stands in for a drag; because tracking is off,
// no value is committed. Letting go commits the position, which runs the handler that both stores
// the value and sets the title.
void TestMainWindow::sliderStoresAndCaptions()
{
    QFETCH(int, value);
    Fixture f;
    f.start();
    auto* slider = f.control<QSlider>("Slider1");

    // While the thumb is dragged nothing changes; letting go stores the value.
    slider->setSliderDown(true);
    slider->setSliderPosition(value);
    QCOMPARE(f.control<QGroupBox>("Frame2")->title(), QStringLiteral("Speed"));
    QCOMPARE(f.stored("Speed"), QStringLiteral("<absent>"));
    slider->setSliderDown(false);

    QCOMPARE(f.control<QGroupBox>("Frame2")->title(), QStringLiteral("Speed (%1%)").arg(value));
    QCOMPARE(f.stored("Speed"), QString::number(value));
}

// The window is shown and exposed, so the style reports the real handle position for a mouse press
// on the thumb.
void TestMainWindow::clickOnTheSliderThumbStoresAndCaptions()
{
    Fixture f;
    f.start();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto* slider = f.control<QSlider>("Slider1");
    // The option copies the slider's state, so the style computes the same handle rectangle it
    // paints; its centre is where the press lands.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.state |= QStyle::State_Horizontal;
    const QPoint thumb =
        slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();

    // Pressing and letting go of the thumb without moving it changes no value.
    QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
    QVERIFY(slider->isSliderDown());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, thumb);
    // The value stays at 100, yet the release still stores "100" and sets the title to "Speed
    // (100%)", unlike first start-up, which leaves the title plain.
    QCOMPARE(slider->value(), 100);
    QCOMPARE(f.control<QGroupBox>("Frame2")->title(), QStringLiteral("Speed (100%)"));
    QCOMPARE(f.stored("Speed"), QStringLiteral("100"));
}

void TestMainWindow::bitRateChoiceIsStored()
{
    Fixture f;
    f.start();
    auto* combo = f.control<QComboBox>("Combo1");
    // Choosing an entry stores its shown text.
    combo->setCurrentIndex(0);
    QCOMPARE(f.stored("kbps"), QStringLiteral("Same bit rate as input file"));
    combo->setCurrentIndex(combo->count() - 1);
    // The last entry is stored as "8 kbps", and the options panel reports BitRate(8).
    QCOMPARE(f.stored("kbps"), QStringLiteral("8 kbps"));
    QCOMPARE(f.window->optionsPanel().current().kbps, BitRate(8));
}

// Clicking the second option disables the folder text, the picker button and Keep sub-folders, but
// not Skip. It writes both option keys and sets the save location to BesideSource; clicking the
// first option turns all of this back.
void TestMainWindow::optionsEnableTheFolderBox()
{
    Fixture f;
    f.start();
    f.window->show();
    auto* option1 = f.control<QRadioButton>("Option1");
    auto* option2 = f.control<QRadioButton>("Option2");

    QTest::mouseClick(option2, Qt::LeftButton);
    QVERIFY(option2->isChecked());
    QVERIFY(!option1->isChecked());
    QVERIFY(!f.control<QLineEdit>("Text1")->isEnabled());
    QVERIFY(!f.control<QPushButton>("PushButton7")->isEnabled());
    QVERIFY(!f.control<QCheckBox>("Check2")->isEnabled());
    QVERIFY(f.control<QCheckBox>("Check3")->isEnabled());
    QCOMPARE(f.stored("Option1"), QStringLiteral("False"));
    QCOMPARE(f.stored("Option2"), QStringLiteral("True"));
    QCOMPARE(f.window->optionsPanel().current().saveLocation, SaveLocation::BesideSource);

    QTest::mouseClick(option1, Qt::LeftButton);
    QVERIFY(f.control<QLineEdit>("Text1")->isEnabled());
    QVERIFY(f.control<QCheckBox>("Check2")->isEnabled());
    QCOMPARE(f.stored("Option1"), QStringLiteral("True"));
    QCOMPARE(f.stored("Option2"), QStringLiteral("False"));
}

void TestMainWindow::typedFolderIsStoredAsTyped()
{
    Fixture f;
    f.start();
    auto* text = f.control<QLineEdit>("Text1");
    // Each edit is stored at once: clearing the box writes an empty string, not an absent key.
    text->clear();
    QCOMPARE(f.stored("Output Folder"), QString());
    // Typed text is stored exactly as typed; "$x" is not expanded and no separator is added.
    QTest::keyClicks(text, "/Out $x");
    QCOMPARE(f.stored("Output Folder"), QStringLiteral("/Out $x"));

    // An emptied box comes back empty, not as the desktop folder.
    text->clear();
    // Destroying the window and starting a new one over the same store acts as a restart. An empty
    // stored folder is restored as empty, whereas an absent key gives the desktop folder, as
    // firstStartOnAnEmptyStore shows.
    f.window.reset();
    f.start();
    QCOMPARE(f.control<QLineEdit>("Text1")->text(), QString());
}

void TestMainWindow::folderButton_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("shown");
    // clang-format off
    QTest::newRow("folder gets a separator") << "/home/u/Music" << "/home/u/Music/";
    QTest::newRow("root shown unchanged") << "/" << "/";
    QTest::newRow("blanks quotes dollar and letters") << "/tmp/My \"Mix\" $HOME Ærø" << "/tmp/My \"Mix\" $HOME Ærø/";
    // A folder that no longer exists is still accepted and shown.
    QTest::newRow("vanished folder") << "/no/longer/there" << "/no/longer/there/";
    // clang-format on
}

void TestMainWindow::folderButton()
{
    QFETCH(QString, picked);
    QFETCH(QString, shown);
    Fixture f;
    f.start();
    // Two answers are queued: the picked folder for the first click, and an empty answer for the
    // second click, which only has to show where the picker opens.
    f.dialogs.folderAnswers.enqueue(picked);
    f.dialogs.folderAnswers.enqueue(QString());
    auto* button = f.control<QPushButton>("PushButton7");

    button->click();
    QCOMPARE(f.control<QLineEdit>("Text1")->text(), shown);
    QCOMPARE(f.stored("Output Folder"), shown);
    // LastFolderDot keeps the picked folder without the added separator; the next click offers it
    // as the suggestion.
    QCOMPARE(f.stored("LastFolderDot"), picked);

    // The next click opens the picker where the last one ended.
    button->click();
    QCOMPARE(f.dialogs.shown.last().kind, QStringLiteral("pickFolder"));
    QCOMPARE(f.dialogs.shown.last().text, QStringLiteral("Please select folder:"));
    QCOMPARE(f.dialogs.shown.last().suggestion, picked);
    QVERIFY(f.dialogs.errorReports().isEmpty());
}

// Only a stored LastFolderDot is set up, and no answer is queued. The click must suggest that
// folder while leaving the folder text and the stored value as they were.
void TestMainWindow::folderButtonCancelChangesNothing()
{
    Fixture f;
    f.isolated.store("LastFolderDot", "/home/u/Music");
    f.start();
    const QString before = f.control<QLineEdit>("Text1")->text();
    f.control<QPushButton>("PushButton7")->click();
    QCOMPARE(f.dialogs.shown.last().suggestion, QStringLiteral("/home/u/Music"));
    QCOMPARE(f.control<QLineEdit>("Text1")->text(), before);
    QCOMPARE(f.stored("LastFolderDot"), QStringLiteral("/home/u/Music"));
}

void TestMainWindow::unwritableStoreIsReportedOnce()
{
    // Root bypasses file permission bits, so the store would stay writable and the test could not
    // fail the way it is meant to.
    if (::geteuid() == 0)
        QSKIP("permissions are not enforced for root");
    Fixture f;
    f.start();
    // Making the settings file read-only and its folder non-writable means the next writes cannot
    // be saved.
    QFile::setPermissions(f.isolated.settingsFile(), QFileDevice::ReadOwner);
    QFile::setPermissions(f.isolated.configFolder() + "/Quillmere",
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    // Two changes are made, yet exactly one "cannot be saved" message must appear, and the
    // slider's title still follows the new value.
    QTest::keyClicks(f.control<QLineEdit>("Text1"), "abc");
    f.control<QSlider>("Slider1")->setValue(120);
    const QStringList messages = f.dialogs.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains("cannot be saved"), qPrintable(messages.first()));
    QCOMPARE(f.control<QGroupBox>("Frame2")->title(), QStringLiteral("Speed (120%)"));
    // Gives the folder its write permission back before the fixture goes away.
    QFile::setPermissions(f.isolated.configFolder() + "/Quillmere",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The store is filled with unreadable content before start-up. Exactly one dialog must follow, a
// warning naming the settings file, and later changes must be written to the store together with
// the defaults restored at start-up.
void TestMainWindow::damagedStoreIsReportedOnceAsUnreadable()
{
    Fixture f;
    QVERIFY(f.isolated.fillWithGarbage());
    f.start();
    f.control<QSlider>("Slider1")->setValue(120);

    QCOMPARE(f.dialogs.shown.size(), 1);
    QCOMPARE(f.dialogs.shown.first().icon, Dialogs::Icon::Warning);
    const QString message = f.dialogs.shown.first().text;
    QVERIFY2(message.contains("cannot be read") && message.contains(f.isolated.settingsFile()),
             qPrintable(message));
    // The store is written afresh with the choices made since.
    QCOMPARE(f.stored("kbps"), QStringLiteral("128 kbps"));
    QCOMPARE(f.stored("Speed"), QStringLiteral("120"));
}

// Checks the accessible name alongside the caption: it starts as "Progress Bar", shows any
// non-empty caption, and goes back to "Progress Bar" when the caption is set to an empty string.
void TestMainWindow::progressCaptionIsAccessible()
{
    CaptionProgressBar bar;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&bar);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Progress Bar"));
    // The engine's empty caption is the idle one.
    const QList<std::pair<QString, QString>> shown = {
        {QStringLiteral("Converting 2 of 7: a.mp3"), QStringLiteral("Converting 2 of 7: a.mp3")},
        {QString(), QStringLiteral("Progress Bar")}};
    for (const auto& [caption, name] : shown) {
        bar.setCaption(caption);
        QCOMPARE(bar.caption(), name);
        QCOMPARE(accessible->text(QAccessible::Name), name);
    }
}

void TestMainWindow::terminationSignalsArriveThroughTheEventLoop_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// Raises each signal in the process. Right after raise() nothing may have been emitted yet;
// QTRY_COMPARE then runs the event loop until exactly one terminationRequested arrives carrying
// the signal's number.
void TestMainWindow::terminationSignalsArriveThroughTheEventLoop()
{
    QFETCH(int, number);
    TerminationSignals termination;
    QSignalSpy requested(&termination, &TerminationSignals::terminationRequested);
    QCOMPARE(::raise(number), 0);
    // The handler itself does nothing but pass the signal on.
    QCOMPARE(requested.count(), 0);
    QTRY_COMPARE(requested.count(), 1);
    QCOMPARE(requested.first().first().toInt(), number);
}

// Files added to the list show their playing time once it has been read; a file that is no MP3
// shows none, and no box comes up.
void TestMainWindow::lengthColumnFillsInTheBackground()
{
    Fixture f;
    f.start();
    QTemporaryDir dir;
    const QString song = dir.filePath("song.mp3");
    const QString text = dir.filePath("notes.mp3");
    // A real two-second MP3, next to a text file that only carries the .mp3 name.
    QVERIFY(makeMp3(song, 2.0));
    QFile notes(text);
    QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not a song\n") > 0);
    notes.close();
    f.window->addPaths({song, text});
    FileListModel& list = f.window->fileList();
    // Both rows exist as soon as addPaths returns, before any length has been read.
    QCOMPARE(list.count(), 2);
    const auto shown = [&list](int row) {
        return list.data(list.index(row, FileListModel::LengthColumn), Qt::DisplayRole);
    };
    // QTRY_COMPARE keeps running the event loop until the background read fills in the length: 2
    // seconds is shown as "0:02".
    QTRY_COMPARE(shown(0).toString(), QStringLiteral("0:02"));
    // The text file's length cell holds no value at all, not an empty string.
    QVERIFY(!shown(1).isValid());
    QCOMPARE(f.dialogs.messages(), QStringList());
}

void TestMainWindow::sessionBus_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("busSocket"); // the runtime folder holds the user's bus
    QTest::addColumn<bool>("runtimeFolder");
    QTest::addColumn<bool>("reachable");
    // clang-format off
    QTest::newRow("address given") << "unix:path=/run/user/1000/bus" << false << false << true;
    // With no address given, a file named "bus" in the runtime folder makes the bus reachable; a
    // runtime folder without it, or no folder at all, does not.
    QTest::newRow("socket in the runtime folder") << "" << true << true << true;
    QTest::newRow("runtime folder without a bus") << "" << false << true << false;
    QTest::newRow("nothing") << "" << false << false << false;
    // clang-format on
}

// When busSocket is set, an empty ordinary file named "bus" is created, and the test expects the
// check to accept it. When runtimeFolder is false, an empty path is passed instead of the folder.
void TestMainWindow::sessionBus()
{
    QFETCH(QString, address);
    QFETCH(bool, busSocket);
    QFETCH(bool, runtimeFolder);
    QFETCH(bool, reachable);
    QTemporaryDir runtime;
    if (busSocket) {
        QFile bus(runtime.filePath("bus"));
        QVERIFY(bus.open(QIODevice::WriteOnly));
    }
    QCOMPARE(HasSessionBus(address, runtimeFolder ? runtime.path() : QString()), reachable);
}

// A server or a console session has no session bus: the notice tries nothing and says nothing.
void TestMainWindow::noticeWithoutSessionBusSaysNothing()
{
    // Both variables are saved and then removed, so no session bus can be found. Afterwards only
    // variables that were set are put back; isNull() tells an unset variable from an empty one.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    // Static, because qInstallMessageHandler needs a plain function pointer: the lambda cannot
    // capture anything, but it can reach a static local.
    static QStringList said;
    said.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { said.append(text); });
    // Every Qt log message raised while the notice runs is collected; the handler that was there
    // before is put back right after.
    DesktopRunEndNotifier().notify("Done.", "2 of 2 files converted.");
    qInstallMessageHandler(previous);
    if (!address.isNull())
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    if (!runtime.isNull())
        qputenv("XDG_RUNTIME_DIR", runtime);
    QCOMPARE(said, QStringList());
}

// QTEST_MAIN supplies main(). The moc output is included here because the Q_OBJECT test class is
// declared in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
