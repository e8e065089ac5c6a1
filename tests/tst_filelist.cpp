// The file list: adding through the open-file dialog, and editing (removing, clearing and moving
// entries by dragging them).

#include "app/ApplicationTitle.h"
#include "app/MainWindow.h"
#include "filelist/FileListModel.h"
#include "filelist/FileListView.h"
#include "filelist/ListEditing.h"
#include "filelist/OpenFileAdding.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A started main window with scripted dialogs and isolated settings.
struct Window {
    explicit Window(const QString& programFolder = BuiltProgramFolder())
        : form({&dialogs, programFolder})
    {
        form.Form_Load();
    }

    FileListModel& list() { return form.fileList(); }
    FileListView& view() { return *form.findChild<FileListView*>(QStringLiteral("ListView1")); }
    QWidget& viewport() { return *view().viewport(); }
    void click(const char* button) { form.findChild<QPushButton*>(QLatin1String(button))->click(); }
    QPoint centreOf(int row) { return view().visualRect(list().index(row)).center(); }

    bool showAt(QPoint position)
    {
        form.move(position);
        form.show();
        return QTest::qWaitForWindowExposed(&form);
    }

    IsolatedSettings settings;
    ScriptedDialogs dialogs;
    Form1 form;
};

// A move over the widget with the left button held (or none).
void moveOver(QWidget& widget, QPoint at, Qt::MouseButtons held = Qt::LeftButton)
{
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, held,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

// A double-click as the platform delivers it: the first press and release come before it.
void doubleClick(QWidget& widget, QPoint at)
{
    QTest::mousePress(&widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(&widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, at);
}

QStringList numbered(int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(QStringLiteral("/music/%1.mp3").arg(i));
    return paths;
}

QStringList withPaths(const QStringList& paths, std::initializer_list<int> order)
{
    QStringList result;
    for (int i : order)
        result.append(paths[i]);
    return result;
}

} // namespace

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
};

void TestFileList::dialogResultForm_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("result");

    const QString sep = QStringLiteral("\\");
    QTest::newRow("cancel") << QStringList() << sep << QString();
    QTest::newRow("one file") << QStringList{"C:\\Music\\a.mp3"} << sep
                              << QStringLiteral("C:\\Music\\a.mp3");
    QTest::newRow("three files in C:\\Music")
        << QStringList{"C:\\Music\\a.mp3", "C:\\Music\\b.mp3", "C:\\Music\\c.mp3"} << sep
        << QStringLiteral("C:\\Music%1a.mp3%1b.mp3%1c.mp3").arg(QChar(0));
    QTest::newRow("two files in the root D:\\")
        << QStringList{"D:\\b.mp3", "D:\\a.mp3"} << sep
        << QStringLiteral("D:\\%1b.mp3%1a.mp3").arg(QChar(0));
    QTest::newRow("network share")
        << QStringList{"\\\\server\\share\\folder\\a.mp3", "\\\\server\\share\\folder\\b.mp3"}
        << sep << QStringLiteral("\\\\server\\share\\folder%1a.mp3%1b.mp3").arg(QChar(0));
    QTest::newRow("two files in the root /")
        << QStringList{"/a.mp3", "/b.mp3"} << QStringLiteral("/")
        << QStringLiteral("/%1a.mp3%1b.mp3").arg(QChar(0));
    QTest::newRow("files from different folders")
        << QStringList{"/music/rock/a.mp3", "/music/jazz/b.mp3"} << QStringLiteral("/")
        << QStringLiteral("/music%1rock/a.mp3%1jazz/b.mp3").arg(QChar(0));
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

    QCOMPARE(OpenDialogResult(chosen, separator[0]), result);
    if (!chosen.isEmpty())
        QCOMPARE(EntriesFromDialogResult(result, separator[0]), chosen);
}

void TestFileList::addThroughOpenDialog_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("cancel") << QStringList{"/old.mp3"} << QStringList() << QStringList{"/old.mp3"};
    QTest::newRow("one file") << QStringList() << QStringList{"/music/One.MP3"}
                              << QStringList{"/music/One.MP3"};
    QTest::newRow("three files in a folder")
        << QStringList{"/old.mp3"} << QStringList{"/music/c.mp3", "/music/a.mp3", "/music/b.mp3"}
        << QStringList{"/old.mp3", "/music/c.mp3", "/music/a.mp3", "/music/b.mp3"};
    QTest::newRow("two files in the root folder")
        << QStringList() << QStringList{"/a.mp3", "/b.mp3"} << QStringList{"/a.mp3", "/b.mp3"};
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
    window.dialogs.openFilesAnswers.enqueue(chosen);

    window.click("PushButton1");

    QCOMPARE(window.list().paths(), expected);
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
    int length = 2;
    while (resultLength - length > 200) {
        chosen.append(QStringLiteral("/f/") + QString(99, QLatin1Char('n')));
        length += 100;
    }
    chosen.append(QStringLiteral("/f/") + QString(resultLength - length - 1, QLatin1Char('m')));
    QCOMPARE(OpenDialogResult(chosen).size(), resultLength);

    FileListModel list;
    list.append(QStringLiteral("/old.mp3"));
    ScriptedDialogs dialogs;
    dialogs.openFilesAnswers.enqueue(chosen);
    AddFilesThroughOpenDialog(dialogs, list);

    if (resultLength <= 30000) {
        QCOMPARE(list.count(), 1 + chosen.size());
        QVERIFY(dialogs.messages().isEmpty());
        return;
    }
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
    const QString filter = QLatin1String(OpenFileDialog::Filter);
    const QRegularExpressionMatch parts =
        QRegularExpression(QStringLiteral("^MP3 File \\((.*)\\)$")).match(filter);
    QVERIFY2(parts.hasMatch(), qPrintable(filter));
    auto offered = [&](const QString& name) {
        for (const QString& pattern : parts.captured(1).split(QLatin1Char(' '))) {
            const QRegularExpression wildcard(
                QRegularExpression::wildcardToRegularExpression(pattern));
            if (wildcard.match(name).hasMatch())
                return true;
        }
        return false;
    };
    QVERIFY(offered(QStringLiteral("song.mp3")));
    QVERIFY(offered(QStringLiteral("SONG.MP3")));
    QVERIFY(!offered(QStringLiteral("song.wav")));
}

void TestFileList::removing_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("selected"); // -1: none
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QStringList>("expected");

    const QStringList three = numbered(3);
    for (const char* gesture : {"Delete", "double-click below", "Clear"}) {
        const QString g = QLatin1String(gesture);
        QTest::addRow("%s, empty list", gesture) << g << 0 << -1 << false << QStringList();
        QTest::addRow("%s while busy", gesture) << g << 3 << 1 << true << three;
    }
    QTest::newRow("Delete, nothing selected")
        << QStringLiteral("Delete") << 3 << -1 << false << three;
    QTest::newRow("double-click below, nothing selected")
        << QStringLiteral("double-click below") << 3 << -1 << false << three;
    QTest::newRow("Delete removes the selected entry")
        << QStringLiteral("Delete") << 3 << 1 << false << withPaths(three, {0, 2});
    QTest::newRow("double-click below removes the selected entry")
        << QStringLiteral("double-click below") << 3 << 2 << false << withPaths(three, {0, 1});
    QTest::newRow("double-click on an entry removes it")
        << QStringLiteral("double-click on entry 0") << 3 << 2 << false << withPaths(three, {1, 2});
    QTest::newRow("double-click on an entry while busy")
        << QStringLiteral("double-click on entry 0") << 3 << 2 << true << three;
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
    QVERIFY(window.showAt({0, 0}));
    window.list().append(numbered(entries));
    if (selected >= 0)
        window.view().setCurrentIndex(window.list().index(selected));
    if (busy)
        window.form.setMousePointer(WindowPointer::Hourglass);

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
    QVERIFY(window.dialogs.shown.isEmpty());
}

void TestFileList::dragStep_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("dragRow");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("targetRow"); // -1: empty space
    QTest::addColumn<ScrollZone>("zone");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("scrollRow");
    QTest::addColumn<int>("selected");

    const QStringList five = numbered(5);
    QTest::newRow("lower part: exchange, show the entry below")
        << five << 1 << true << false << 2 << ScrollZone::Down << withPaths(five, {0, 2, 1, 3, 4})
        << 3 << 2;
    QTest::newRow("upper part: exchange, show the entry above")
        << five << 3 << true << false << 2 << ScrollZone::Up << withPaths(five, {0, 1, 3, 2, 4})
        << 1 << 2;
    QTest::newRow("middle band: exchange, no scrolling")
        << five << 3 << true << false << 2 << ScrollZone::None << withPaths(five, {0, 1, 3, 2, 4})
        << -1 << 2;
    QTest::newRow("a jump over rows swaps the two ends only")
        << five << 0 << true << false << 4 << ScrollZone::None << withPaths(five, {4, 1, 2, 3, 0})
        << -1 << 4;
    QTest::newRow("while busy the drag still works")
        << five << 1 << true << true << 2 << ScrollZone::None << withPaths(five, {0, 2, 1, 3, 4})
        << -1 << 2;
    QTest::newRow("onto the first entry, upwards: no scrolling past the top")
        << five << 1 << true << false << 0 << ScrollZone::Up << withPaths(five, {1, 0, 2, 3, 4})
        << -1 << 0;
    QTest::newRow("onto the last entry, downwards: no scrolling past the end")
        << five << 3 << true << false << 4 << ScrollZone::Down << withPaths(five, {0, 1, 2, 4, 3})
        << -1 << 4;
    const QStringList same{"/a.mp3", "/same.mp3", "/x.mp3", "/same.mp3"};
    QTest::newRow("onto an entry with the same text")
        << same << 1 << true << false << 3 << ScrollZone::Down << same << -1 << 1;
    QTest::newRow("over empty space")
        << five << 1 << true << false << -1 << ScrollZone::Down << five << -1 << 1;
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
    model.addColumn(QStringLiteral("MP3 File(s)"));
    model.append(texts);
    QItemSelectionModel selection(&model);
    int pointerResets = 0;
    ListEditing editing(model, selection, {[&] { return busy; }, [&] { ++pointerResets; }});
    selection.setCurrentIndex(model.index(dragRow), QItemSelectionModel::ClearAndSelect);
    editing.ListView1_MouseDown();
    editing.ListView1_ItemClick();
    if (!held)
        editing.ListView1_MouseUp();

    const QModelIndex target = targetRow < 0 ? QModelIndex() : model.index(targetRow);
    QCOMPARE(editing.ListView1_MouseMove(target, zone), scrollRow);

    QCOMPARE(model.paths(), expected);
    QCOMPARE(SelectedRow(selection), selected);
    QCOMPARE(editing.DragItem().row(), selected);
    QVERIFY(!editing.DropTargetItem().isValid());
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
    model.append(QStringList{"/a", "/b", "/c", "/d"});
    QItemSelectionModel selection(&model);
    ListEditing editing(model, selection, {[] { return false; }, [] {}});
    selection.setCurrentIndex(model.index(1), QItemSelectionModel::ClearAndSelect);
    editing.ListView1_MouseDown();
    editing.ListView1_ItemClick();
    editing.ListView1_MouseUp();

    if (removal == QLatin1String("Clear")) {
        editing.ClearList();
        model.append(QStringList{"/x", "/y"});
    } else {
        if (removal == QLatin1String("Delete above"))
            selection.setCurrentIndex(model.index(0), QItemSelectionModel::ClearAndSelect);
        editing.ListView1_KeyDown(Qt::Key_Delete);
    }
    editing.ListView1_MouseDown();
    editing.ListView1_MouseMove(model.index(targetRow), ScrollZone::None);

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
    Window window(withDragPointer ? BuiltProgramFolder() : emptyFolder.path());
    QVERIFY(window.showAt({0, 0}));
    QStringList paths = numbered(5);
    paths.append(paths[1]);
    window.list().append(paths);
    QWidget& viewport = window.viewport();
    auto dragTo = [&](int row) { moveOver(viewport, window.centreOf(row)); };

    QTest::mousePress(&viewport, Qt::LeftButton, {}, window.centreOf(1));
    QCOMPARE(viewport.cursor().shape(), withDragPointer ? Qt::BitmapCursor : Qt::ArrowCursor);
    dragTo(2);
    QCOMPARE(window.list().paths(), withPaths(paths, {0, 2, 1, 3, 4, 5}));
    dragTo(3);
    dragTo(4);
    QCOMPARE(window.list().paths(), withPaths(paths, {0, 2, 3, 4, 1, 5}));
    QCOMPARE(window.view().selectedRow(), 4);
    dragTo(5);
    QCOMPARE(window.list().paths(), withPaths(paths, {0, 2, 3, 4, 1, 5}));
    QCOMPARE(window.view().selectedRow(), 4);
    dragTo(3);
    dragTo(2);
    dragTo(1);
    QCOMPARE(window.list().paths(), paths);
    QCOMPARE(window.view().selectedRow(), 1);

    QTest::mouseRelease(&viewport, Qt::LeftButton, {}, window.centreOf(1));
    QCOMPARE(viewport.cursor().shape(), Qt::ArrowCursor);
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

    moveOver(viewport, window.centreOf(2), Qt::NoButton);

    QCOMPARE(window.list().paths(), numbered(4));
    QVERIFY(!window.view().editing().ListButtonDown());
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
    window.list().append(numbered(60));
    FileListView& view = window.view();
    view.scrollTo(window.list().index(30), QAbstractItemView::PositionAtTop);
    const int firstShown = view.indexAt({5, 1}).row();
    int lastShown = view.indexAt({5, view.viewport()->height() - 1}).row();
    if (view.visualRect(window.list().index(lastShown)).bottom() >= view.viewport()->height())
        --lastShown;
    const int target = down ? lastShown : firstShown;
    const int from = down ? target - 1 : target + 1;
    const int scrolledBefore = view.verticalScrollBar()->value();

    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, window.centreOf(from));
    moveOver(*view.viewport(), window.centreOf(target));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, window.centreOf(target));

    QCOMPARE(window.list().text(target), numbered(60)[from]);
    const int beyond = down ? target + 1 : target - 1;
    QVERIFY(view.viewport()->rect().contains(view.visualRect(window.list().index(beyond))));
    if (down)
        QVERIFY(view.verticalScrollBar()->value() > scrolledBefore);
    else
        QVERIFY(view.verticalScrollBar()->value() < scrolledBefore);
}

void TestFileList::moveOverListEndsButtonHoverPointer_data()
{
    QTest::addColumn<int>("pointer");
    QTest::addColumn<int>("expected");
    QTest::newRow("hand pointer ends") << WindowPointer::Custom << WindowPointer::Default;
    QTest::newRow("hourglass stays") << WindowPointer::Hourglass << WindowPointer::Hourglass;
}

void TestFileList::moveOverListEndsButtonHoverPointer()
{
    QFETCH(int, pointer);
    QFETCH(int, expected);
    Window window;
    QVERIFY(window.showAt({0, 0}));
    window.form.setMousePointer(pointer);
    moveOver(window.viewport(), {10, 10}, Qt::NoButton);
    QCOMPARE(window.form.MousePointer(), expected);
}

void TestFileList::columnWidensPastTheView()
{
    Window window;
    QVERIFY(window.showAt({0, 0}));
    window.list().append(QStringLiteral("/music/") + QString(300, QLatin1Char('x')) +
                         QStringLiteral(".mp3"));
    FileListView& view = window.view();
    QTRY_COMPARE(view.horizontalScrollBar()->maximum(), 0);
    view.header()->resizeSection(0, 2000);
    QTRY_VERIFY(view.horizontalScrollBar()->maximum() > 0);
}

QTEST_MAIN(TestFileList)
#include "tst_filelist.moc"
