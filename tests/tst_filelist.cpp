// The file list: adding through the open-file dialog, and editing (removing, clearing and moving
// entries by dragging them).

#include "engine/list/BusyState.h"
#include "engine/list/FileListModel.h"
#include "engine/list/ListEditing.h"
#include "engine/list/OpenFileAdding.h"
#include "engine/platform/ApplicationTitle.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "window/EntryStateDelegate.h"
#include "window/FileListView.h"
#include "window/MainWindow.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using EntryState = FileListModel::EntryState;

namespace {

// A started main window with scripted dialogs and isolated settings.
struct Window {
    // The form gets the address of dialogs, which is declared before it and so is already
    // constructed. programFolder defaults to the built program's folder;
    // dragWalksAnEntryDownAndBack passes an empty temporary folder instead, to see how the window
    // copes when a file is missing from it.
    explicit Window(const QString& programFolder = BuiltProgramFolder())
        : form({&dialogs, programFolder})
    {
        // Every test gets a window that has already run its start-up, so the list view and buttons
        // exist before any test touches them.
        form.startUp();
    }

    FileListModel& list() { return form.fileList(); }
    // The list view is found among the form's children by its object name; the result is
    // dereferenced at once, so the name must match the one the window gives the view.
    FileListView& view() { return *form.findChild<FileListView*>(QStringLiteral("ListView1")); }
    QWidget& viewport() { return *view().viewport(); }
    // Buttons are reached by object name: "PushButton1" opens the add-files dialog and
    // "PushButton4" clears the list, as the tests below use them.
    void click(const char* button) { form.findChild<QPushButton*>(QLatin1String(button))->click(); }
    // visualRect is in viewport coordinates, so this point is meant for mouse events sent to
    // viewport(), not to the view itself.
    QPoint centreOf(int row) { return view().visualRect(list().index(row)).center(); }

    // Tests that need real geometry, painting or pointer shapes call this and QVERIFY its result,
    // because qWaitForWindowExposed gives false if the window is not shown in time.
    bool showAt(QPoint position)
    {
        form.move(position);
        form.show();
        return QTest::qWaitForWindowExposed(&form);
    }

    // Members are built in declaration order. Settings are isolated and dialogs exist before the
    // form starts up, and the form is destroyed first.
    IsolatedSettings settings;
    ScriptedDialogs dialogs;
    MainWindow form;
};

// A move over the widget with the left button held (or none).
void moveOver(QWidget& widget, QPoint at, Qt::MouseButtons held = Qt::LeftButton)
{
    // The event is built by hand so that the held buttons can be chosen. The event's own button is
    // NoButton, as for any move. Passing Qt::NoButton as held imitates a move after a release that
    // another window received.
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, held,
                     Qt::NoModifier);
    // sendEvent delivers at once, so the model has changed by the time moveOver returns and the
    // test can check it on the next line.
    QApplication::sendEvent(&widget, &move);
}

// A double-click as the platform delivers it: the first press and release come before it.
void doubleClick(QWidget& widget, QPoint at)
{
    // QTest::mouseDClick alone sends only the double-click event. The press and release before it,
    // and the release after it, give the list the full sequence a real double-click produces.
    QTest::mousePress(&widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(&widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, at);
}

// numbered(3) gives "/music/0.mp3", "/music/1.mp3" and "/music/2.mp3". Distinct paths let moves
// and removals be read from the resulting order.
QStringList numbered(int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(QStringLiteral("/music/%1.mp3").arg(i));
    return paths;
}

// Builds an expected order from indexes into paths: withPaths(five, {0, 2, 1, 3, 4}) is five with
// its second and third entries exchanged. Each index must lie inside paths.
QStringList withPaths(const QStringList& paths, std::initializer_list<int> order)
{
    QStringList result;
    for (int i : order)
        result.append(paths[i]);
    return result;
}

// The colour most pixels of area have, by name ("nothing" when almost all are background).
QString strongestColour(const QImage& image, const QRect& area)
{
    // Counts pixels per colour class; keys only appear once a pixel falls into that class.
    QMap<QString, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The area is in logical pixels and the grabbed image in device pixels, so each point
            // is scaled by the image's device pixel ratio to read the matching pixel.
            const QColor c = image.pixelColor(QPointF(x, y).toPoint() * image.devicePixelRatio());
            const int hue = c.hue();
            // Grey needs low saturation and a middle value, so white and black backgrounds are not
            // counted. Any other pixel below saturation 100 is skipped before its hue is looked
            // at.
            if (c.saturation() < 30 && c.value() > 90 && c.value() < 180)
                ++counts["grey"];
            else if (c.saturation() < 100)
                continue;
            else if (hue < 20 || hue > 340)
                ++counts["red"];
            else if (hue > 90 && hue < 150)
                ++counts["green"];
            else if (hue > 190 && hue < 250)
                ++counts["blue"];
        }
    }
    QString strongest = QStringLiteral("nothing");
    // A colour needs at least five pixels to win; fewer leaves "nothing". With the strict
    // comparison, a tie keeps the key that comes first in the map's sorted order, so grey at 5 and
    // red at 5 gives "grey".
    int most = 4;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            strongest = it.key();
            most = it.value();
        }
    }
    return strongest;
}

} // namespace

// Slots are run by QtTest. Each test with a _data slot is run once for each row that slot adds,
// and QFETCH reads that row's columns.
class TestFileList : public QObject {
    Q_OBJECT

private slots:
    void dialogResultForm_data();
    void dialogResultForm();
    void addThroughOpenDialog_data();
    void addThroughOpenDialog();
    void tooManyFiles_data();
    void tooManyFiles();
    void dialogOffersUpperCaseNames();
    void dialogOffersEveryAudioKind_data();
    void dialogOffersEveryAudioKind();

    void removing_data();
    void removing();
    void dragStep_data();
    void dragStep();
    void removedDragItem_data();
    void removedDragItem();
    void scrollZones_data();
    void scrollZones();

    void dragWalksAnEntryDownAndBack_data();
    void dragWalksAnEntryDownAndBack();
    void moveWithoutButtonEndsTheDrag();
    void dragScrollsRelativeToTheList_data();
    void dragScrollsRelativeToTheList();
    void moveOverListEndsButtonHoverPointer_data();
    void moveOverListEndsButtonHoverPointer();
    void columnWidensPastTheView();

    void entryStates_data();
    void entryStates();
    void stateChangesSignalTheirRowsOnly();
    void editsForgetStates_data();
    void editsForgetStates();
    void viewDrawsStateIcons();
};

// The open dialog's answer has three forms here: empty on cancel, the full path for one file, and
// otherwise the shared folder followed by each remaining name, each one after a NUL.
void TestFileList::dialogResultForm_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("result");

    // Most rows use the backslash separator. The last three use "/", so the folder split is
    // checked with both separators.
    const QString sep = QStringLiteral("\\");
    QTest::newRow("cancel") << QStringList() << sep << QString();
    QTest::newRow("one file") << QStringList{"C:\\Music\\a.mp3"} << sep
                              << QStringLiteral("C:\\Music\\a.mp3");
    QTest::newRow("three files in C:\\Music")
        << QStringList{"C:\\Music\\a.mp3", "C:\\Music\\b.mp3", "C:\\Music\\c.mp3"} << sep
        << QStringLiteral("C:\\Music%1a.mp3%1b.mp3%1c.mp3").arg(QChar(0));
    // In a root folder the separator stays on the folder ("D:\\"), and the names keep the order in
    // which they were chosen.
    QTest::newRow("two files in the root D:\\")
        << QStringList{"D:\\b.mp3", "D:\\a.mp3"} << sep
        << QStringLiteral("D:\\%1b.mp3%1a.mp3").arg(QChar(0));
    QTest::newRow("network share")
        << QStringList{"\\\\server\\share\\folder\\a.mp3", "\\\\server\\share\\folder\\b.mp3"}
        << sep << QStringLiteral("\\\\server\\share\\folder%1a.mp3%1b.mp3").arg(QChar(0));
    QTest::newRow("two files in the root /")
        << QStringList{"/a.mp3", "/b.mp3"} << QStringLiteral("/")
        << QStringLiteral("/%1a.mp3%1b.mp3").arg(QChar(0));
    // Files from different folders share only "/music", so each name keeps the rest of its path
    // relative to that folder.
    QTest::newRow("files from different folders")
        << QStringList{"/music/rock/a.mp3", "/music/jazz/b.mp3"} << QStringLiteral("/")
        << QStringLiteral("/music%1rock/a.mp3%1jazz/b.mp3").arg(QChar(0));
    // "/music/ab" and "/music/ac" share the characters "/music/a". The expected folder "/music"
    // shows that the common part ends at a separator, not inside a name.
    QTest::newRow("folders sharing the start of a name")
        << QStringList{"/music/ab/a.mp3", "/music/ac/b.mp3"} << QStringLiteral("/")
        << QStringLiteral("/music%1ab/a.mp3%1ac/b.mp3").arg(QChar(0));
}

// The answer in the dialog's form, and back: joined paths come out as they went in.
void TestFileList::dialogResultForm()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, separator);
    QFETCH(QString, result);

    // Only the first character of separator is used.
    QCOMPARE(OpenDialogResult(chosen, separator[0]), result);
    // The way back is checked only for a real choice; an empty answer has no list of paths to
    // compare against.
    if (!chosen.isEmpty())
        QCOMPARE(EntriesFromDialogResult(result, separator[0]), chosen);
}

void TestFileList::addThroughOpenDialog_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("expected");

    // Cancel leaves the existing entry alone.
    QTest::newRow("cancel") << QStringList{"/old.mp3"} << QStringList() << QStringList{"/old.mp3"};
    QTest::newRow("one file") << QStringList() << QStringList{"/music/One.MP3"}
                              << QStringList{"/music/One.MP3"};
    QTest::newRow("three files in a folder")
        << QStringList{"/old.mp3"} << QStringList{"/music/c.mp3", "/music/a.mp3", "/music/b.mp3"}
        << QStringList{"/old.mp3", "/music/c.mp3", "/music/a.mp3", "/music/b.mp3"};
    QTest::newRow("two files in the root folder")
        << QStringList() << QStringList{"/a.mp3", "/b.mp3"} << QStringList{"/a.mp3", "/b.mp3"};
    // No check against the list or the disk is expected: a path already listed and a file that
    // does not exist are both appended.
    QTest::newRow("already listed and missing files are added again")
        << QStringList{"/music/a.mp3"} << QStringList{"/music/a.mp3", "/music/none.mp3"}
        << QStringList{"/music/a.mp3", "/music/a.mp3", "/music/none.mp3"};
}

void TestFileList::addThroughOpenDialog()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, expected);
    Window window;
    window.list().append(listed);
    // The scripted dialog answers the next openFiles request from this queue, so the answer must
    // be queued before the button is clicked.
    window.dialogs.openFilesAnswers.enqueue(chosen);

    window.click("PushButton1");

    QCOMPARE(window.list().paths(), expected);
    // Exactly one dialog is shown per click, so none of these rows may add a message box.
    QCOMPARE(window.dialogs.shown.size(), 1);
    QCOMPARE(window.dialogs.shown[0].kind, QStringLiteral("openFiles"));
    QCOMPARE(window.dialogs.shown[0].title,
             QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
}

void TestFileList::tooManyFiles_data()
{
    QTest::addColumn<int>("resultLength");
    QTest::newRow("30000 characters fit") << 30000;
    QTest::newRow("30001 characters are too many") << 30001;
}

// Names of 99 characters, each with its NUL, after the folder "/f"; the last one makes up the
// length wanted.
void TestFileList::tooManyFiles()
{
    QFETCH(int, resultLength);
    QStringList chosen;
    // The result starts with the folder "/f", which is 2 characters. Each full name is 99
    // characters plus its NUL, so it adds 100.
    int length = 2;
    // Fills with 100-character pieces until 101 to 200 characters remain. For 30000 that is 298
    // pieces (length 29802), and the last name is 197 characters plus its NUL, which makes exactly
    // 30000. For 30001 the last name is 198 characters.
    while (resultLength - length > 200) {
        chosen.append(QStringLiteral("/f/") + QString(99, QLatin1Char('n')));
        length += 100;
    }
    chosen.append(QStringLiteral("/f/") + QString(resultLength - length - 1, QLatin1Char('m')));
    // Checks that the chosen paths really produce an answer of the intended length before the
    // limit itself is tested.
    QCOMPARE(OpenDialogResult(chosen).size(), resultLength);

    FileListModel list;
    list.append(QStringLiteral("/old.mp3"));
    ScriptedDialogs dialogs;
    dialogs.openFilesAnswers.enqueue(chosen);
    // Called without a window: the adding step needs only the dialogs and the list model.
    AddFilesThroughOpenDialog(dialogs, list);

    // An answer of 30000 characters or fewer is accepted whole: every chosen path is appended
    // after "/old.mp3" and no message appears.
    if (resultLength <= 30000) {
        QCOMPARE(list.count(), 1 + chosen.size());
        QVERIFY(dialogs.messages().isEmpty());
        return;
    }
    // Past the limit nothing is appended. The second dialog shown, after the open dialog, is a
    // message box with the application's title and no icon.
    QCOMPARE(list.paths(), QStringList{"/old.mp3"});
    QCOMPARE(dialogs.shown.size(), 2);
    const ScriptedDialogs::Shown& box = dialogs.shown.last();
    QCOMPARE(box.title, ApplicationTitle());
    QCOMPARE(box.icon, Dialogs::Icon::None);
    QCOMPARE(box.text, QStringLiteral("You've selected too many files to add.\r\r"
                                      "Please try adding via the \"Add All\" button."));
}

// The dialog matches its patterns case-sensitively on some desktops.
void TestFileList::dialogOffersUpperCaseNames()
{
    // The filter must read "MP3 File (patterns)" with the patterns separated by spaces; the match
    // fails if its wording changes.
    const QString filter = QLatin1String(OpenFileDialog::Filter);
    const QRegularExpressionMatch parts =
        QRegularExpression(QStringLiteral("^MP3 File \\((.*)\\)$")).match(filter);
    QVERIFY2(parts.hasMatch(), qPrintable(filter));
    auto offered = [&](const QString& name) {
        for (const QString& pattern : parts.captured(1).split(QLatin1Char(' '))) {
            // The regular expression is anchored to the whole name and matches case-sensitively by
            // default, so "SONG.MP3" is offered only if an upper-case pattern is listed.
            const QRegularExpression wildcard(
                QRegularExpression::wildcardToRegularExpression(pattern));
            if (wildcard.match(name).hasMatch())
                return true;
        }
        return false;
    };
    QVERIFY(offered(QStringLiteral("song.mp3")));
    QVERIFY(offered(QStringLiteral("SONG.MP3")));
    // A non-MP3 name must not slip in through a pattern that is too broad.
    QVERIFY(!offered(QStringLiteral("song.wav")));
}

void TestFileList::dialogOffersEveryAudioKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("mp3Filter");
    QTest::addColumn<bool>("audioFilter");
    // mp3Filter and audioFilter say whether the first and the second filter offer the name.
    // Upper-case names must be offered by both, and pictures or playlists by neither.
    QTest::newRow("mp3") << "song.mp3" << true << true;
    QTest::newRow("MP3") << "SONG.MP3" << true << true;
    QTest::newRow("m4b") << "book.m4b" << false << true;
    QTest::newRow("M4B") << "BOOK.M4B" << false << true;
    QTest::newRow("m4a") << "song.m4a" << false << true;
    QTest::newRow("opus") << "talk.opus" << false << true;
    QTest::newRow("ogg") << "show.ogg" << false << true;
    QTest::newRow("flac") << "take.flac" << false << true;
    QTest::newRow("wav") << "take.wav" << false << true;
    QTest::newRow("aiff") << "take.aiff" << false << true;
    QTest::newRow("cover") << "cover.jpg" << false << false;
    QTest::newRow("playlist") << "book.m3u" << false << false;
}

// The MP3 filter comes first, as it always did; the second offers every kind the program
// converts.
void TestFileList::dialogOffersEveryAudioKind()
{
    QFETCH(QString, name);
    QFETCH(bool, mp3Filter);
    QFETCH(bool, audioFilter);
    Window window;
    window.click("PushButton1");
    QCOMPARE(window.dialogs.shown.size(), 1);
    // The scripted dialog records the filter string as its text. Filters in it are separated by
    // ";;", the form Qt's file dialogs use.
    const QStringList filters = window.dialogs.shown[0].text.split(QStringLiteral(";;"));
    QCOMPARE(filters.size(), 2);
    QCOMPARE(filters[0], QLatin1String(OpenFileDialog::Filter));
    auto offers = [&](const QString& filter) {
        const QRegularExpressionMatch parts =
            QRegularExpression(QStringLiteral("^[^(]+ \\((.*)\\)$")).match(filter);
        for (const QString& pattern : parts.captured(1).split(QLatin1Char(' '))) {
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                    .match(name)
                    .hasMatch())
                return true;
        }
        return false;
    };
    // The second filter must be named "Audio files"; its patterns are then tested like the
    // first's.
    QVERIFY(filters[1].startsWith(QStringLiteral("Audio files (")));
    QCOMPARE(offers(filters[0]), mp3Filter);
    QCOMPARE(offers(filters[1]), audioFilter);
}

void TestFileList::removing_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("entries");
    // selected -1 means no current entry is set before the gesture.
    QTest::addColumn<int>("selected"); // -1: none
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QStringList>("expected");

    const QStringList three = numbered(3);
    // For each of the three gestures, an empty list is left empty and a busy program leaves three
    // entries untouched.
    for (const char* gesture : {"Delete", "double-click below", "Clear"}) {
        const QString g = QLatin1String(gesture);
        QTest::addRow("%s, empty list", gesture) << g << 0 << -1 << false << QStringList();
        QTest::addRow("%s while busy", gesture) << g << 3 << 1 << true << three;
    }
    QTest::newRow("Delete, nothing selected")
        << QStringLiteral("Delete") << 3 << -1 << false << three;
    // A double-click on empty space removes the current entry, so with none selected nothing goes.
    QTest::newRow("double-click below, nothing selected")
        << QStringLiteral("double-click below") << 3 << -1 << false << three;
    QTest::newRow("Delete removes the selected entry")
        << QStringLiteral("Delete") << 3 << 1 << false << withPaths(three, {0, 2});
    QTest::newRow("double-click below removes the selected entry")
        << QStringLiteral("double-click below") << 3 << 2 << false << withPaths(three, {0, 1});
    // A double-click on an entry removes that entry, even though another one (row 2) is current.
    QTest::newRow("double-click on an entry removes it")
        << QStringLiteral("double-click on entry 0") << 3 << 2 << false << withPaths(three, {1, 2});
    QTest::newRow("double-click on an entry while busy")
        << QStringLiteral("double-click on entry 0") << 3 << 2 << true << three;
    // Only Delete removes entries; Backspace must not.
    QTest::newRow("Backspace does nothing")
        << QStringLiteral("Backspace") << 3 << 1 << false << three;
    QTest::newRow("Clear empties the list")
        << QStringLiteral("Clear") << 3 << 1 << false << QStringList();
}

void TestFileList::removing()
{
    QFETCH(QString, gesture);
    QFETCH(int, entries);
    QFETCH(int, selected);
    QFETCH(bool, busy);
    QFETCH(QStringList, expected);
    Window window;
    // The window is shown so that the viewport has real geometry for the clicks and for centreOf.
    QVERIFY(window.showAt({0, 0}));
    window.list().append(numbered(entries));
    if (selected >= 0)
        window.view().setCurrentIndex(window.list().index(selected));
    if (busy)
        window.form.busyState().setRunning(true);

    // A point 5 pixels above the viewport's bottom edge; the test expects it to lie below the at
    // most three entries listed.
    const QPoint belowEntries(20, window.viewport().height() - 5);
    if (gesture == QLatin1String("Delete"))
        QTest::keyClick(&window.view(), Qt::Key_Delete);
    else if (gesture == QLatin1String("Backspace"))
        QTest::keyClick(&window.view(), Qt::Key_Backspace);
    else if (gesture == QLatin1String("Clear"))
        window.click("PushButton4");
    else if (gesture == QLatin1String("double-click below"))
        doubleClick(window.viewport(), belowEntries);
    else
        doubleClick(window.viewport(), window.centreOf(0));

    QCOMPARE(window.list().paths(), expected);
    // No gesture may bring up a dialog or message, including those that are refused.
    QVERIFY(window.dialogs.shown.isEmpty());
}

void TestFileList::dragStep_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("dragRow");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("busy");
    // scrollRow is what pointerMoved returns: the row to bring into view, or -1 for no scrolling.
    // selected is the row selected afterwards.
    QTest::addColumn<int>("targetRow"); // -1: empty space
    QTest::addColumn<ScrollZone>("zone");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("scrollRow");
    QTest::addColumn<int>("selected");

    const QStringList five = numbered(5);
    // Row 1 is dragged over row 2 in the lower third. The two exchange places and row 3, below the
    // target, is to be shown.
    QTest::newRow("lower part: exchange, show the entry below")
        << five << 1 << true << false << 2 << ScrollZone::Down << withPaths(five, {0, 2, 1, 3, 4})
        << 3 << 2;
    QTest::newRow("upper part: exchange, show the entry above")
        << five << 3 << true << false << 2 << ScrollZone::Up << withPaths(five, {0, 1, 3, 2, 4})
        << 1 << 2;
    QTest::newRow("middle band: exchange, no scrolling")
        << five << 3 << true << false << 2 << ScrollZone::None << withPaths(five, {0, 1, 3, 2, 4})
        << -1 << 2;
    // Moving straight from row 0 to row 4 exchanges only those two; rows 1 to 3 stay where they
    // are.
    QTest::newRow("a jump over rows swaps the two ends only")
        << five << 0 << true << false << 4 << ScrollZone::None << withPaths(five, {4, 1, 2, 3, 0})
        << -1 << 4;
    QTest::newRow("while busy the drag still works")
        << five << 1 << true << true << 2 << ScrollZone::None << withPaths(five, {0, 2, 1, 3, 4})
        << -1 << 2;
    // There is no row above row 0 to show, so the Up zone gives -1 here, just as the Down zone
    // does on the last row.
    QTest::newRow("onto the first entry, upwards: no scrolling past the top")
        << five << 1 << true << false << 0 << ScrollZone::Up << withPaths(five, {1, 0, 2, 3, 4})
        << -1 << 0;
    QTest::newRow("onto the last entry, downwards: no scrolling past the end")
        << five << 3 << true << false << 4 << ScrollZone::Down << withPaths(five, {0, 1, 2, 4, 3})
        << -1 << 4;
    const QStringList same{"/a.mp3", "/same.mp3", "/x.mp3", "/same.mp3"};
    // The dragged "/same.mp3" over the other "/same.mp3" changes nothing, and the selection stays
    // on row 1.
    QTest::newRow("onto an entry with the same text")
        << same << 1 << true << false << 3 << ScrollZone::Down << same << -1 << 1;
    QTest::newRow("over empty space")
        << five << 1 << true << false << -1 << ScrollZone::Down << five << -1 << 1;
    // The release comes before the move, so the move finds no drag in progress.
    QTest::newRow("button not held")
        << five << 1 << false << false << 2 << ScrollZone::Down << five << -1 << 1;
}

void TestFileList::dragStep()
{
    QFETCH(QStringList, texts);
    QFETCH(int, dragRow);
    QFETCH(bool, held);
    QFETCH(bool, busy);
    QFETCH(int, targetRow);
    QFETCH(ScrollZone, zone);
    QFETCH(QStringList, expected);
    QFETCH(int, scrollRow);
    QFETCH(int, selected);
    FileListModel model;
    // The model gets its single column the way the window's list has it.
    model.addColumn(QStringLiteral("MP3 File(s)"));
    model.append(texts);
    QItemSelectionModel selection(&model);
    int pointerResets = 0;
    // ListEditing works on the model and selection alone. The first callback tells it whether the
    // program is busy, and the second is counted here as a pointer reset.
    ListEditing editing(model, selection, {[&] { return busy; }, [&] { ++pointerResets; }});
    // The current row is the one that becomes the dragged entry on entryPressed.
    selection.setCurrentIndex(model.index(dragRow), QItemSelectionModel::ClearAndSelect);
    // buttonPressed followed by entryPressed stands for a press on an entry, which starts a drag
    // of the current row.
    editing.buttonPressed();
    editing.entryPressed();
    if (!held)
        editing.buttonReleased();

    const QModelIndex target = targetRow < 0 ? QModelIndex() : model.index(targetRow);
    // A single move drives the whole step: exchanging rows, choosing the row to scroll to, and
    // moving the selection.
    QCOMPARE(editing.pointerMoved(target, zone), scrollRow);

    QCOMPARE(model.paths(), expected);
    // The selection and the drag item follow the moved entry. After the jump from 0 to 4 both are
    // on row 4, so further moves carry on from there.
    QCOMPARE(SelectedRow(selection), selected);
    QCOMPARE(editing.dragItem().row(), selected);
    // No drop target is left behind after the step.
    QVERIFY(!editing.dropTargetItem().isValid());
    // Every row of this table expects one pointer reset when not busy, even when nothing moved,
    // and none while busy.
    QCOMPARE(pointerResets, busy ? 0 : 1);
}

void TestFileList::removedDragItem_data()
{
    QTest::addColumn<QString>("removal");
    QTest::addColumn<int>("targetRow");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("dragged entry deleted")
        << QStringLiteral("Delete") << 0 << QStringList{"/a", "/c", "/d"};
    QTest::newRow("list cleared and refilled")
        << QStringLiteral("Clear") << 0 << QStringList{"/x", "/y"};
    QTest::newRow("an entry above deleted: the dragged entry still moves")
        << QStringLiteral("Delete above") << 1 << QStringList{"/c", "/b", "/d"};
}

// Entry "/b" is clicked (becomes the dragged one); after the removal the button is pressed
// on empty space and the pointer moves over the target entry.
void TestFileList::removedDragItem()
{
    QFETCH(QString, removal);
    QFETCH(int, targetRow);
    QFETCH(QStringList, expected);
    FileListModel model;
    model.addColumn(QStringLiteral("MP3 File(s)"));
    // "/b" at row 1 is made current and pressed, so it becomes the drag item; the release ends
    // that press.
    model.append(QStringList{"/a", "/b", "/c", "/d"});
    QItemSelectionModel selection(&model);
    ListEditing editing(model, selection, {[] { return false; }, [] {}});
    selection.setCurrentIndex(model.index(1), QItemSelectionModel::ClearAndSelect);
    editing.buttonPressed();
    editing.entryPressed();
    editing.buttonReleased();

    if (removal == QLatin1String("Clear")) {
        // Clear goes through ListEditing, so the drag item is dropped with the rows. The refilled
        // "/x" and "/y" must not be taken for it.
        editing.clear();
        model.append(QStringList{"/x", "/y"});
    } else {
        if (removal == QLatin1String("Delete above"))
            selection.setCurrentIndex(model.index(0), QItemSelectionModel::ClearAndSelect);
        editing.keyPressed(Qt::Key_Delete);
    }
    // A press without entryPressed stands for a press on empty space.
    editing.buttonPressed();
    // In the Delete row the drag item is gone, so a move over row 0 must leave "/a", "/c", "/d" as
    // they are.
    editing.pointerMoved(model.index(targetRow), ScrollZone::None);

    QCOMPARE(model.paths(), expected);
}

void TestFileList::scrollZones_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<ScrollZone>("zone");
    QTest::newRow("top") << 0 << ScrollZone::Up;
    QTest::newRow("end of the upper third") << 49 << ScrollZone::Up;
    QTest::newRow("start of the middle band") << 50 << ScrollZone::None;
    QTest::newRow("end of the middle band") << 99 << ScrollZone::None;
    QTest::newRow("start of the lower third") << 100 << ScrollZone::Down;
    QTest::newRow("bottom") << 149 << ScrollZone::Down;
}

void TestFileList::scrollZones()
{
    QFETCH(int, y);
    QFETCH(ScrollZone, zone);
    // A height of 150 splits into thirds of 50: y below 50 is Up, 50 to 99 is None, and 100 and
    // above is Down. The rows check both ends of each band.
    QCOMPARE(ScrollZoneAt(y, 150), zone);
}

void TestFileList::dragWalksAnEntryDownAndBack_data()
{
    QTest::addColumn<bool>("withDragPointer");
    QTest::newRow("drag pointer file present") << true;
    QTest::newRow("drag pointer file missing") << false;
}

// Row by row the dragged entry walks down three rows, stays put over an entry with its own
// text, and walks back; the list's pointer is the drag pointer until the release.
void TestFileList::dragWalksAnEntryDownAndBack()
{
    QFETCH(bool, withDragPointer);
    QTemporaryDir emptyFolder;
    // An empty temporary folder as the program folder leaves the window without its drag pointer
    // file, and then the pointer stays an arrow.
    Window window(withDragPointer ? BuiltProgramFolder() : emptyFolder.path());
    QVERIFY(window.showAt({0, 0}));
    QStringList paths = numbered(5);
    // Row 5 repeats row 1's path, so it provides an entry with the dragged entry's own text.
    paths.append(paths[1]);
    window.list().append(paths);
    QWidget& viewport = window.viewport();
    auto dragTo = [&](int row) { moveOver(viewport, window.centreOf(row)); };

    QTest::mousePress(&viewport, Qt::LeftButton, {}, window.centreOf(1));
    // The press on an entry switches the viewport to the bitmap drag pointer when the file is
    // there.
    QCOMPARE(viewport.cursor().shape(), withDragPointer ? Qt::BitmapCursor : Qt::ArrowCursor);
    // Each step is to the neighbouring row, so the entry walks one exchange at a time; after row 4
    // it sits at row 4 with rows 2 to 4 moved up.
    dragTo(2);
    QCOMPARE(window.list().paths(), withPaths(paths, {0, 2, 1, 3, 4, 5}));
    dragTo(3);
    dragTo(4);
    QCOMPARE(window.list().paths(), withPaths(paths, {0, 2, 3, 4, 1, 5}));
    QCOMPARE(window.view().selectedRow(), 4);
    // Row 5 has the same text as the dragged entry, so the move over it neither moves the entry
    // nor the selection.
    dragTo(5);
    QCOMPARE(window.list().paths(), withPaths(paths, {0, 2, 3, 4, 1, 5}));
    QCOMPARE(window.view().selectedRow(), 4);
    dragTo(3);
    dragTo(2);
    // Walking back through rows 3, 2 and 1 undoes the exchanges in reverse, leaving the original
    // order.
    dragTo(1);
    QCOMPARE(window.list().paths(), paths);
    QCOMPARE(window.view().selectedRow(), 1);

    QTest::mouseRelease(&viewport, Qt::LeftButton, {}, window.centreOf(1));
    QCOMPARE(viewport.cursor().shape(), Qt::ArrowCursor);
    // moveOver still reports the left button held, but without a new press on an entry the list
    // does not change.
    dragTo(3);
    QCOMPARE(window.list().paths(), paths);
}

// The release went to another window (a message box took the mouse): the next plain move
// ends the drag instead of moving the entry.
void TestFileList::moveWithoutButtonEndsTheDrag()
{
    Window window;
    QVERIFY(window.showAt({0, 0}));
    window.list().append(numbered(4));
    QWidget& viewport = window.viewport();
    QTest::mousePress(&viewport, Qt::LeftButton, {}, window.centreOf(1));

    // The press started a drag, but this move reports no button. That is read as a release missed
    // elsewhere: the drag ends and its pointer goes.
    moveOver(viewport, window.centreOf(2), Qt::NoButton);

    QCOMPARE(window.list().paths(), numbered(4));
    QVERIFY(!window.view().editing().buttonDown());
    QCOMPARE(viewport.cursor().shape(), Qt::ArrowCursor);
}

void TestFileList::dragScrollsRelativeToTheList_data()
{
    QTest::addColumn<QPoint>("windowAt");
    QTest::addColumn<bool>("down");
    QTest::newRow("down, window at the top left") << QPoint(0, 0) << true;
    QTest::newRow("down, window lower on the screen") << QPoint(200, 400) << true;
    QTest::newRow("up, window at the top left") << QPoint(0, 0) << false;
    QTest::newRow("up, window lower on the screen") << QPoint(200, 400) << false;
}

// Dragging onto the last (first) visible entry brings the one below (above) it into view,
// wherever the window stands.
void TestFileList::dragScrollsRelativeToTheList()
{
    QFETCH(QPoint, windowAt);
    QFETCH(bool, down);
    Window window;
    QVERIFY(window.showAt(windowAt));
    // 60 entries are enough to scroll. Row 30 at the top leaves rows both above and below the
    // visible part.
    window.list().append(numbered(60));
    FileListView& view = window.view();
    view.scrollTo(window.list().index(30), QAbstractItemView::PositionAtTop);
    // The rows under the top and bottom edges of the viewport. A last row cut off by the bottom
    // edge is dropped, so target is the last fully visible row.
    const int firstShown = view.indexAt({5, 1}).row();
    int lastShown = view.indexAt({5, view.viewport()->height() - 1}).row();
    if (view.visualRect(window.list().index(lastShown)).bottom() >= view.viewport()->height())
        --lastShown;
    const int target = down ? lastShown : firstShown;
    // The drag starts from target's neighbour inside the view, so the move is a single exchange.
    const int from = down ? target - 1 : target + 1;
    const int scrolledBefore = view.verticalScrollBar()->value();

    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, window.centreOf(from));
    moveOver(*view.viewport(), window.centreOf(target));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, window.centreOf(target));

    // The dragged entry has landed on target.
    QCOMPARE(window.list().text(target), numbered(60)[from]);
    const int beyond = down ? target + 1 : target - 1;
    // The row past target is now wholly inside the viewport, and the scroll bar has moved the
    // matching way. The window position varies, so this holds only if scrolling is worked out from
    // the list and not from the screen.
    QVERIFY(view.viewport()->rect().contains(view.visualRect(window.list().index(beyond))));
    if (down)
        QVERIFY(view.verticalScrollBar()->value() > scrolledBefore);
    else
        QVERIFY(view.verticalScrollBar()->value() < scrolledBefore);
}

void TestFileList::moveOverListEndsButtonHoverPointer_data()
{
    QTest::addColumn<WindowPointer>("pointer");
    QTest::addColumn<WindowPointer>("expected");
    QTest::newRow("hand pointer ends") << WindowPointer::Hand << WindowPointer::Arrow;
    QTest::newRow("hourglass stays") << WindowPointer::Hourglass << WindowPointer::Hourglass;
}

void TestFileList::moveOverListEndsButtonHoverPointer()
{
    QFETCH(WindowPointer, pointer);
    QFETCH(WindowPointer, expected);
    Window window;
    QVERIFY(window.showAt({0, 0}));
    // While busy the form shows the hourglass; otherwise the hover feedback shows the hand a
    // button would show.
    if (pointer == WindowPointer::Hourglass)
        window.form.busyState().setRunning(true);
    else
        window.form.hoverFeedback().show(pointer);
    // A plain move over the list ends the hand pointer, but it must not replace the busy
    // hourglass.
    moveOver(window.viewport(), {10, 10}, Qt::NoButton);
    QCOMPARE(window.form.pointer(), expected);
}

void TestFileList::columnWidensPastTheView()
{
    Window window;
    QVERIFY(window.showAt({0, 0}));
    // The path is about 300 characters, well beyond the view's width.
    window.list().append(QStringLiteral("/music/") + QString(300, QLatin1Char('x')) +
                         QStringLiteral(".mp3"));
    FileListView& view = window.view();
    // QTRY waits for the layout. Adding the long entry must leave the horizontal range at 0.
    QTRY_COMPARE(view.horizontalScrollBar()->maximum(), 0);
    view.header()->resizeSection(0, 2000);
    // Once the column is made wider than the view, the view scrolls sideways.
    QTRY_VERIFY(view.horizontalScrollBar()->maximum() > 0);
}

void TestFileList::entryStates_data()
{
    QTest::addColumn<EntryState>("state");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("note");
    // description is the expected tooltip and accessible description; a null string means the
    // model gives no tooltip at all.
    QTest::addColumn<QString>("description"); // tooltip and screen reader's; null: none

    const QString note = QStringLiteral("Converted at 128 kbps: MP3 at 44.1 kHz has no 144 kbps.");
    QTest::newRow("none") << EntryState::None << QString() << QString() << QString();
    QTest::newRow("waiting") << EntryState::Waiting << QString() << QString()
                             << QStringLiteral("Waiting");
    QTest::newRow("converting") << EntryState::Converting << QString() << QString()
                                << QStringLiteral("Converting");
    // Converted reads "Converted: " plus the detail. A note goes on a line of its own below.
    QTest::newRow("converted") << EntryState::Converted << QStringLiteral("/out/1.mp3") << QString()
                               << QStringLiteral("Converted: /out/1.mp3");
    QTest::newRow("converted, with a note") << EntryState::Converted << QStringLiteral("/out/1.mp3")
                                            << note << "Converted: /out/1.mp3\n" + note;
    QTest::newRow("already converted")
        << EntryState::AlreadyConverted << QStringLiteral("/out/A/1.mp3") << QString()
        << QStringLiteral("already converted: /out/A/1.mp3");
    // A detail that already reads as "already converted …" is shown on its own, without the prefix
    // the row above gets.
    QTest::newRow("already converted, a result itself")
        << EntryState::AlreadyConverted << QStringLiteral("already converted at 150 %") << QString()
        << QStringLiteral("already converted at 150 %");
    QTest::newRow("failed") << EntryState::Failed
                            << QStringLiteral("sox FAIL formats: can't open input file: Invalid")
                            << QString()
                            << QStringLiteral("Could not be converted: sox FAIL formats: can't "
                                              "open input file: Invalid");
    // A detail of 8000 characters is cut to its first 299 characters plus an ellipsis, which makes
    // 300.
    QTest::newRow("failed, with pages of reasons")
        << EntryState::Failed << QStringLiteral("why ").repeated(2000) << QString()
        << "Could not be converted: " + QStringLiteral("why ").repeated(75).chopped(1) +
               QChar(0x2026);
    // The note is kept whole after the shortened detail.
    QTest::newRow("a note after pages of detail")
        << EntryState::Converted << QStringLiteral("why ").repeated(2000) << note
        << "Converted: " + QStringLiteral("why ").repeated(75).chopped(1) + QChar(0x2026) + '\n' +
               note;
}

// The entry keeps its text; its state, detail and note read back through the model.
void TestFileList::entryStates()
{
    QFETCH(EntryState, state);
    QFETCH(QString, detail);
    QFETCH(QString, note);
    QFETCH(QString, description);
    FileListModel model;
    model.addColumn(QStringLiteral("MP3 File(s)"));
    model.append(numbered(3));

    // setState sets the state, the detail and the note together for one row.
    model.setState(1, state, detail, note);

    const QModelIndex entry = model.index(1);
    QCOMPARE(entry.data(Qt::DisplayRole).toString(), QStringLiteral("/music/1.mp3"));
    QCOMPARE(model.state(1), state);
    QCOMPARE(entry.data(FileListModel::StateRole).toInt(), int(state));
    QCOMPARE(entry.data(FileListModel::DetailRole).toString(), detail);
    QCOMPARE(model.note(1), note);
    QCOMPARE(entry.data(Qt::ToolTipRole).toString(), description);
    // For EntryState::None the tooltip is an invalid QVariant, not an empty string.
    QCOMPARE(entry.data(Qt::ToolTipRole).isValid(), !description.isNull());
    QCOMPARE(entry.data(Qt::AccessibleDescriptionRole).toString(), description);
    // Setting row 1 must not touch its neighbours.
    for (int other : {0, 2}) {
        QCOMPARE(model.state(other), EntryState::None);
        QVERIFY(!model.index(other).data(Qt::ToolTipRole).isValid());
    }
    QCOMPARE(model.hasStates(), state != EntryState::None);
}

void TestFileList::stateChangesSignalTheirRowsOnly()
{
    FileListModel model;
    model.addColumn(QStringLiteral("MP3 File(s)"));
    model.append(numbered(6));
    // The spy records each dataChanged signal with its top-left and bottom-right indexes.
    QSignalSpy changed(&model, &FileListModel::dataChanged);
    // Reduces the recorded signals to (first row, last row) pairs and clears the spy, so each
    // check sees only the signals since the last one.
    const auto rowsOf = [&changed] {
        QList<QPair<int, int>> rows;
        for (const QList<QVariant>& signal : changed)
            rows.append({signal[0].toModelIndex().row(), signal[1].toModelIndex().row()});
        changed.clear();
        return rows;
    };

    model.setState(2, EntryState::Converting);
    QCOMPARE(rowsOf(), (QList<QPair<int, int>>{{2, 2}}));
    model.setState(3, EntryState::Failed, QStringLiteral("gone"));
    model.setState(5, EntryState::Converted, QStringLiteral("/out/5.mp3"));
    // Each setState signals its own row only, one signal per call.
    QCOMPARE(rowsOf(), (QList<QPair<int, int>>{{3, 3}, {5, 5}}));

    model.clearStates();
    // clearStates signals rows 2 and 3 together and row 5 alone: one signal per run of adjacent
    // rows that had a state.
    QCOMPARE(rowsOf(), (QList<QPair<int, int>>{{2, 3}, {5, 5}}));
    QVERIFY(!model.hasStates());
    model.clearStates();
    // With no states left a second clear signals nothing.
    QCOMPARE(rowsOf(), (QList<QPair<int, int>>{}));
}

void TestFileList::editsForgetStates_data()
{
    using S = EntryState;
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QList<EntryState>>("expected");

    const QList<EntryState> set = {S::Converted, S::Failed, S::Converting, S::Waiting};
    // Deleting row 1 leaves three rows, all with no state.
    QTest::newRow("Delete") << QStringLiteral("Delete") << false << QList<EntryState>(3, S::None);
    QTest::newRow("Delete while busy is refused") << QStringLiteral("Delete") << true << set;
    QTest::newRow("Clear") << QStringLiteral("Clear") << false << QList<EntryState>();
    // Dragging works while busy (see dragStep), so busy is set here to show that states are still
    // forgotten.
    QTest::newRow("drag over another entry")
        << QStringLiteral("drag") << true << QList<EntryState>(4, S::None);
    // The drag in place targets row 1, the dragged row itself, so nothing moves and the states
    // stay.
    QTest::newRow("drag over its own entry") << QStringLiteral("drag in place") << true << set;
    QTest::newRow("append one") << QStringLiteral("append one") << true << set + QList{S::None};
    QTest::newRow("append two") << QStringLiteral("append two") << true
                                << set + QList{S::None, S::None};
}

// States belong to rows: once entries go or change places, they are all forgotten. New entries
// at the end leave the others' states.
void TestFileList::editsForgetStates()
{
    QFETCH(QString, gesture);
    QFETCH(bool, busy);
    QFETCH(QList<EntryState>, expected);
    FileListModel model;
    model.addColumn(QStringLiteral("MP3 File(s)"));
    model.append(numbered(4));
    model.setState(0, EntryState::Converted, QStringLiteral("/out/0.mp3"));
    model.setState(1, EntryState::Failed, QStringLiteral("gone"));
    model.setState(2, EntryState::Converting);
    model.setState(3, EntryState::Waiting);
    QItemSelectionModel selection(&model);
    ListEditing editing(model, selection, {[&] { return busy; }, [] {}});
    // Row 1 is the entry deleted or dragged.
    selection.setCurrentIndex(model.index(1), QItemSelectionModel::ClearAndSelect);

    if (gesture == QLatin1String("Delete")) {
        editing.keyPressed(Qt::Key_Delete);
    } else if (gesture == QLatin1String("Clear")) {
        editing.clear();
    } else if (gesture.startsWith(QLatin1String("drag"))) {
        editing.buttonPressed();
        editing.entryPressed();
        // Row 2 is the neighbour of the dragged row 1. Row 1 is the dragged row itself, which
        // moves nothing.
        const int target = gesture == QLatin1String("drag") ? 2 : 1;
        editing.pointerMoved(model.index(target), ScrollZone::None);
    } else {
        model.append(gesture == QLatin1String("append one") ? numbered(1) : numbered(2));
    }

    QList<EntryState> states;
    for (int row = 0; row < model.count(); ++row)
        states.append(model.state(row));
    QCOMPARE(states, expected);
    // hasStates must be true exactly when some row has a state other than None.
    QCOMPARE(model.hasStates(), expected.count(EntryState::None) != expected.size());
}

// Each state is drawn beside the entry's text in its own colour; without any state nothing is.
void TestFileList::viewDrawsStateIcons()
{
    FileListModel model;
    model.addColumn(QStringLiteral("MP3 File(s)"));
    model.append(numbered(5));
    // A view on its own, with the model, is enough to test the drawing.
    FileListView view(&model);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The view must use EntryStateDelegate; the checks below rely on its initStyleOption.
    auto* delegate = qobject_cast<EntryStateDelegate*>(view.itemDelegate());
    QVERIFY(delegate);
    // Builds an item's style option the way the view would, so the delegate can add the state's
    // icon to it.
    const auto optionFor = [&](int row) {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = view.visualRect(model.index(row));
        option.decorationSize = QSize(16, 16);
        delegate->initStyleOption(&option, model.index(row));
        return option;
    };
    // While no row has a state, the delegate adds no decoration, so no room is kept for one.
    QVERIFY(!(optionFor(0).features & QStyleOptionViewItem::HasDecoration));

    const QList<EntryState> states = {EntryState::Waiting, EntryState::Converting,
                                      EntryState::Converted, EntryState::Failed};
    for (int row = 0; row < states.size(); ++row)
        model.setState(row, states[row]);

    // Rows 0 to 3 get one state each, row 4 none. The grab paints the viewport with the new
    // states.
    const QImage shown = view.viewport()->grab().toImage();
    const auto strongest = [&](int row) {
        const QStyleOptionViewItem option = optionFor(row);
        // Only the decoration area that the style gives this option is read, so the text's pixels
        // do not count.
        return strongestColour(
            shown, view.style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, &view));
    };
    QCOMPARE(strongest(0), QStringLiteral("grey"));
    QCOMPARE(strongest(1), QStringLiteral("blue"));
    QCOMPARE(strongest(2), QStringLiteral("green"));
    QCOMPARE(strongest(3), QStringLiteral("red"));
    // The entry without a state keeps an empty place, so that the texts stay in line.
    const QStyleOptionViewItem unset = optionFor(4);
    // Once any row has a state, a row without one still gets a decoration.
    QVERIFY(unset.features & QStyleOptionViewItem::HasDecoration);
    QCOMPARE(strongest(4), QStringLiteral("nothing"));
    // Each row's icon is the very icon EntryStateIcon gives for its state, matched by cache key.
    for (int row = 0; row < states.size(); ++row)
        QCOMPARE(optionFor(row).icon.cacheKey(), EntryStateIcon(states[row]).cacheKey());
}

// QTEST_MAIN creates the application the widget tests need and runs every private slot.
QTEST_MAIN(TestFileList)
#include "tst_filelist.moc"
