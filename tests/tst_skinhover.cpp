// The window skin and the pointer that follows the mouse.

#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "window/MainWindow.h"
#include "window/list/BusyState.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QGroupBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The text written as the skin file. skinFile expects the window's styleSheet to equal it exactly,
// so an applied skin reaches the window unchanged. The unreadable-skin test also writes it, but
// only to have a file to lock.
const QByteArray StyleSheet = "QPushButton { color: #102030; }\n";

// The controls that take the button colour under a skin.
const QStringList SkinnedControls = {QStringLiteral("Frame1"),  QStringLiteral("Frame2"),
                                     QStringLiteral("Frame3"),  QStringLiteral("Frame5"),
                                     QStringLiteral("Option1"), QStringLiteral("Option2")};

// A window over an isolated store, reading its files from programFolder.
struct Fixture {
    // Holds the settings store that the window reads, for as long as the fixture lives.
    IsolatedSettings isolated;
    ScriptedDialogs dialogs;
    // Declared after dialogs, so it is destroyed first, while the ScriptedDialogs it was handed by
    // address still exist.
    std::unique_ptr<MainWindow> window;

    // Builds the window without calling startUp. Tests that need the skin or the pointer picture
    // call startUp themselves, while pointer() works on a window that was never started.
    explicit Fixture(const QString& programFolder)
    {
        MainWindow::Environment environment;
        environment.dialogs = &dialogs;
        environment.programFolder = programFolder;
        window = std::make_unique<MainWindow>(environment);
    }

    // findChild searches only below the window, so the window's own name is matched first. A name
    // that matches nothing ends the whole test run through qFatal instead of returning null.
    QWidget* widget(const QString& name) const
    {
        if (name == window->objectName())
            return window.get();
        QWidget* found = window->findChild<QWidget*>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }

    // Lists the window first, then each name of SkinnedControls in that order. Every name goes
    // through widget(), so a renamed control aborts the run rather than being skipped.
    QList<QWidget*> skinned() const
    {
        QList<QWidget*> widgets = {window.get()};
        for (const QString& name : SkinnedControls)
            widgets.append(widget(name));
        return widgets;
    }
};

// The application palette with a button colour no style uses, restored afterwards.
class DistinctButtonColour {
public:
    // When a skin is applied, skinFile expects this value in the Window role of every skinned
    // widget, which shows that the colour came from the application's Button role.
    static constexpr QRgb Colour = 0x3A6EA5;

    // Takes a copy of the palette before changing it. The destructor puts that copy back, so later
    // rows start from the palette they had.
    DistinctButtonColour() : m_saved(QApplication::palette())
    {
        QPalette palette = m_saved;
        palette.setColor(QPalette::Button, QColor(Colour));
        QApplication::setPalette(palette);
    }
    ~DistinctButtonColour() { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

// A point of the widget that none of its children covers.
QPoint uncoveredSpot(const QWidget* widget)
{
    // Tries every second point from (1,1), row by row, and returns the first one where childAt
    // finds nothing; a 10-pixel-wide widget is tried at x = 1, 3, 5, 7, 9. A gap one pixel wide at
    // an even coordinate is not seen, and a widget covered everywhere ends the run.
    for (int y = 1; y < widget->height(); y += 2) {
        for (int x = 1; x < widget->width(); x += 2) {
            if (!widget->childAt(x, y))
                return {x, y};
        }
    }
    qFatal("%s is covered by its children", qPrintable(widget->objectName()));
}

// Delivers the event straight to the widget with sendEvent, without the window system, so it works
// on a window that was never shown. Enter sends a QEnterEvent; any other type sends a MouseMove
// with no buttons held.
void moveMouseOnto(QWidget* widget, QEvent::Type type)
{
    const QPoint local = uncoveredSpot(widget);
    const QPointF global = widget->mapToGlobal(QPointF(local));
    if (type == QEvent::Enter) {
        QEnterEvent enter(local, global, global);
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
}

} // namespace

class TestSkinHover : public QObject {
    Q_OBJECT

private slots:
    void skinFile_data();
    void skinFile();
    void unreadableSkinIsReportedAtItsLine();
    void exampleSkinParses();

    void pointer_data();
    void pointer();
    void mouseCrossingTheWindow();
    void handPictureOverButtons_data();
    void handPictureOverButtons();
};

void TestSkinHover::skinFile_data()
{
    QTest::addColumn<QString>("skinPath");
    QTest::addColumn<bool>("applied");

    // With no path, no file is written at all.
    QTest::newRow("absent") << QString() << false;
    QTest::newRow("present") << QStringLiteral("x/o.cjs") << true;
    // Writing a file inside x/o.cjs makes x/o.cjs a folder. The skin must be a file at exactly
    // x/o.cjs under the program folder to be applied.
    QTest::newRow("a folder named like the skin") << QStringLiteral("x/o.cjs/inside") << false;
    QTest::newRow("in the wrong folder") << QStringLiteral("o.cjs") << false;
}

void TestSkinHover::skinFile()
{
    QFETCH(QString, skinPath);
    QFETCH(bool, applied);
    QTemporaryDir programFolder;
    if (!skinPath.isEmpty())
        QVERIFY(WriteTestFile(programFolder.filePath(skinPath), StyleSheet));
    // Created before the fixture so the window sees the changed palette. As a local declared
    // earlier, it is destroyed after the fixture.
    DistinctButtonColour colour;

    Fixture f(programFolder.path());
    f.window->startUp();

    // Without a skin the Window role is white. autoFillBackground is on for the window itself in
    // every row, but on for the controls only when the skin applies.
    const QColor expected = applied ? QColor(DistinctButtonColour::Colour) : QColor(Qt::white);
    for (const QWidget* widget : f.skinned()) {
        QCOMPARE(widget->palette().color(QPalette::Window), expected);
        QCOMPARE(widget->autoFillBackground(), applied || widget == f.window.get());
    }
    QCOMPARE(f.window->styleSheet(), applied ? QString::fromUtf8(StyleSheet) : QString());
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Brindlewave"));
    // No row reports an error, so a missing or misplaced skin passes silently.
    QVERIFY(f.dialogs.errorReports().isEmpty());
}

void TestSkinHover::unreadableSkinIsReportedAtItsLine()
{
    QTemporaryDir programFolder;
    const QString skin = programFolder.filePath(QStringLiteral("x/o.cjs"));
    QVERIFY(WriteTestFile(skin, StyleSheet));
    // Clears every permission. A user whose rights bypass permissions can still open the file, so
    // the failure cannot be produced and the row is skipped.
    QVERIFY(QFile::setPermissions(skin, {}));
    if (QFile(skin).open(QIODevice::ReadOnly))
        QSKIP("this user reads every file");

    Fixture f(programFolder.path());
    f.window->startUp();

    const QStringList reports = f.dialogs.errorReports();
    // Exactly one report, and it must contain the start-up location text. The whole report is
    // printed if it does not match.
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].contains(
                 QStringLiteral("in Corvatune2021/08/31.Form1.Form_Load at line 102\r\r")),
             qPrintable(reports[0]));
    // Start-up goes on with the caption; the window keeps its plain look.
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Brindlewave"));
    // After the failed read, start-up applies neither the palette nor the style sheet.
    QCOMPARE(f.window->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(f.window->styleSheet(), QString());
}

void TestSkinHover::exampleSkinParses()
{
    // Reads the shipped example skin from the source tree, relative to the test's own source
    // folder, and copies it to where the program looks for its skin.
    QFile example(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../resources/skins/slate.cjs"));
    QVERIFY(example.open(QIODevice::ReadOnly));
    QTemporaryDir programFolder;
    QVERIFY(WriteTestFile(programFolder.filePath(QStringLiteral("x/o.cjs")), example.readAll()));

    // Any Qt warning that mentions a style sheet now fails the test. Showing the window and
    // waiting for it to be exposed makes Qt apply the sheet, which is when a sheet that cannot be
    // parsed is warned about.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("[Ss]tyle ?sheet")));
    Fixture f(programFolder.path());
    f.window->startUp();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QVERIFY(f.window->styleSheet().contains(QStringLiteral("QPushButton")));
}

void TestSkinHover::pointer_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QEvent::Type>("event");
    QTest::addColumn<WindowPointer>("before");
    QTest::addColumn<WindowPointer>("after");

    // before is the pointer set up front and after is the one expected. Buttons turn the arrow
    // into the hand, listed surfaces turn the hand into the arrow, other controls leave the hand,
    // and the hourglass survives every move.
    const WindowPointer arrow = WindowPointer::Arrow;
    const WindowPointer hand = WindowPointer::Hand;
    const WindowPointer busy = WindowPointer::Hourglass;

    for (const char* button : {"PushButton1", "PushButton2", "PushButton3", "PushButton4",
                               "PushButton5", "PushButton7", "PushButton9"})
        QTest::addRow("%s shows the hand", button) << button << QEvent::MouseMove << arrow << hand;
    QTest::newRow("entering a button") << "PushButton4" << QEvent::Enter << arrow << hand;

    for (const char* surface : {"Form1", "Frame1", "Frame2", "Frame3", "Frame5", "Text1"})
        QTest::addRow("%s shows the arrow", surface)
            << surface << QEvent::MouseMove << hand << arrow;
    QTest::newRow("entering a frame") << "Frame3" << QEvent::Enter << hand << arrow;

    for (const char* other : {"Slider1", "Combo1", "Option1", "Option2", "ProgressBar1"})
        QTest::addRow("%s keeps the hand", other) << other << QEvent::MouseMove << hand << hand;

    for (const char* any : {"PushButton2", "PushButton7", "Form1", "Frame5", "Text1"})
        QTest::addRow("%s keeps the hourglass", any) << any << QEvent::MouseMove << busy << busy;
}

void TestSkinHover::pointer()
{
    QFETCH(QString, control);
    QFETCH(QEvent::Type, event);
    QFETCH(WindowPointer, before);
    QFETCH(WindowPointer, after);
    Fixture f(BuiltProgramFolder());
    // The hourglass comes from the busy state, while any other starting pointer is shown directly
    // through hoverFeedback.
    if (before == WindowPointer::Hourglass)
        f.window->busyState().setRunning(true);
    else
        f.window->hoverFeedback().show(before);

    moveMouseOnto(f.widget(control), event);

    QCOMPARE(f.window->pointer(), after);
    // Only the hourglass row checks the real cursor shape as well as the reported pointer.
    if (after == WindowPointer::Hourglass)
        QCOMPARE(f.window->cursor().shape(), Qt::WaitCursor);
}

void TestSkinHover::mouseCrossingTheWindow()
{
    // Moves delivered by the window system, as the user's mouse makes them.
    Fixture f(BuiltProgramFolder());
    f.window->startUp();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // Moves the mouse over the window at the control's uncovered spot, mapped into window
    // coordinates. The window system then gives the move to whichever widget lies under that
    // point, and the pointer after the move is returned.
    const auto moveTo = [&](const QString& name) {
        QWidget* widget = f.widget(name);
        QTest::mouseMove(f.window.get(), widget->mapTo(f.window.get(), uncoveredSpot(widget)));
        return f.window->pointer();
    };

    QCOMPARE(moveTo(QStringLiteral("PushButton4")), WindowPointer::Hand);
    // Straight onto the slider: the hand stays until a listed surface is crossed.
    QCOMPARE(moveTo(QStringLiteral("Slider1")), WindowPointer::Hand);
    QCOMPARE(moveTo(QStringLiteral("Frame2")), WindowPointer::Arrow);
    QCOMPARE(moveTo(QStringLiteral("PushButton7")), WindowPointer::Hand);
    QCOMPARE(moveTo(QStringLiteral("Text1")), WindowPointer::Arrow);

    // Once busy, neither a button nor the form changes the hourglass.
    f.window->busyState().setRunning(true);
    QCOMPARE(moveTo(QStringLiteral("PushButton2")), WindowPointer::Hourglass);
    QCOMPARE(moveTo(QStringLiteral("Form1")), WindowPointer::Hourglass);
}

void TestSkinHover::handPictureOverButtons_data()
{
    QTest::addColumn<bool>("withPicture");
    QTest::newRow("HAND-M.CUR present") << true;
    QTest::newRow("HAND-M.CUR missing") << false;
}

void TestSkinHover::handPictureOverButtons()
{
    QFETCH(bool, withPicture);
    QTemporaryDir emptyFolder;
    // An empty program folder holds no cursor picture, so only the visible cursor differs between
    // the rows; the reported pointer is Hand in both.
    Fixture f(withPicture ? BuiltProgramFolder() : emptyFolder.path());
    f.window->startUp();

    moveMouseOnto(f.widget(QStringLiteral("PushButton1")), QEvent::MouseMove);
    QCOMPARE(f.window->pointer(), WindowPointer::Hand);
    // With the picture the hand is a bitmap cursor; without it the hand is reported but the arrow
    // shape stays.
    QCOMPARE(f.window->cursor().shape(), withPicture ? Qt::BitmapCursor : Qt::ArrowCursor);

    // The window's own uncovered spot is on the form surface, which turns the pointer back to the
    // arrow and the cursor back to the arrow shape.
    moveMouseOnto(f.window.get(), QEvent::MouseMove);
    QCOMPARE(f.window->pointer(), WindowPointer::Arrow);
    QCOMPARE(f.window->cursor().shape(), Qt::ArrowCursor);
}

QTEST_MAIN(TestSkinHover)
#include "tst_skinhover.moc"
