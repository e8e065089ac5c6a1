/*
 * Builds the program's fixed-size window, lays out its controls from twip positions, and wires the
 * file list, the conversion run, the sound preview and the pointer feedback to them. The
 * constructor's order matters: the busy state exists before the controls that consult it,
 * buildControls creates every control before connectPreview, setTabOrder and installHoverFeedback
 * use them, and connectConversion runs inside buildControls once the options panel and progress
 * bar exist. startUp then runs the remaining set-up as guarded steps. A close asked for during a
 * run or while preview tools still run is refused, noted in m_closing, and repeated when the run
 * finishes or the tools end.
 */
#include "window/MainWindow.h"

#include "dialogs/ErrorBox.h"
#include "dialogs/RunListStates.h"
#include "dialogs/RunReport.h"
#include "engine/list/EntryLengths.h"
#include "engine/list/FileListModel.h"
#include "engine/list/FolderWalk.h"
#include "engine/platform/ApplicationTitle.h"
#include "engine/platform/FileTests.h"
#include "engine/platform/Paths.h"
#include "engine/platform/RunTimeError.h"
#include "engine/preview/Preview.h"
#include "engine/run/ConversionRun.h"
#include "engine/samples/SampleFiles.h"
#include "window/AudioSinkOutput.h"
#include "window/CaptionProgressBar.h"
#include "window/CursorFile.h"
#include "window/FileDrop.h"
#include "window/FileListView.h"
#include "window/OptionsPanel.h"
#include "window/QtDialogs.h"
#include "window/RunEndNotice.h"
#include "window/StartRefusal.h"
#include "window/WindowSkin.h"
#include "window/list/AddFolder.h"
#include "window/list/BusyState.h"
#include "window/list/OpenFileAdding.h"
#include "window/run/RunProgressView.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QToolTip>
#include <cmath>
#include <utility>

namespace {

// Becomes the window title and the application title in startUp; until then the title set in the
// constructor stays.
constexpr auto ProductName = "Brindlewave";

const QString ListenTip = QStringLiteral(
    "Hear about 15 seconds of the selected file at the chosen speed, pitch and bit rate (or press "
    "the space bar in the list). Press again or Escape to stop.");
const QString NoSoundOutputTip = QStringLiteral("No sound output is available.");
const QString MeasuringBookText = QStringLiteral("Measuring the book's loudness…");
const QString MeasuringFileText = QStringLiteral("Measuring the file's loudness…");
const QString FindingPausesText = QStringLiteral("Finding the pauses…");

const QString SamplesFolderQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?");

// Positions are laid out in twips, 15 to a pixel.
QRect twips(int left, int top, int width, int height)
{
    // Rounds to the nearest pixel, halves away from zero: 7800 twips give 520 px, 405 give 27, and
    // the focus holder's left of -720 gives -48, outside the window's left edge.
    auto px = [](int t) { return int(std::lround(t / 15.0)); };
    return QRect(px(left), px(top), px(width), px(height));
}

// The control is a child of parent, so Qt deletes it with the parent, and its geometry is relative
// to parent: controls inside a frame use twips measured from that frame's corner.
template <typename Control> Control* place(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* control = new Control(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    return control;
}

// Buttons get bold 11.25-point Arial, overriding the window's 9-point bold Arial that every other
// control inherits.
QPushButton* pushButton(QWidget* parent, const char* name, const QString& caption,
                        const QRect& geometry)
{
    auto* button = place<QPushButton>(parent, name, geometry);
    button->setText(caption);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.25);
    font.setBold(true);
    button->setFont(font);
    return button;
}

// A group box with a title, placed like any other control; an empty caption gives a frame with no
// title.
QGroupBox* frame(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* box = place<QGroupBox>(parent, name, geometry);
    box->setTitle(caption);
    return box;
}

} // namespace

MainWindow::MainWindow(const Environment& environment, QWidget* parent)
    : QWidget(parent), m_programFolder(environment.programFolder), m_notifier(environment.notifier),
      m_clockMs(environment.clockMs)
{
    // m_dialogs is what the window always uses; m_ownDialogs holds the real dialogs only when the
    // environment brings none, and keeps them alive as long as the window.
    if (environment.dialogs) {
        m_dialogs = environment.dialogs;
    } else {
        m_ownDialogs = std::make_unique<QtDialogs>(this);
        m_dialogs = m_ownDialogs.get();
    }
    if (!m_notifier) {
        m_ownNotifier = std::make_unique<DesktopRunEndNotifier>();
        m_notifier = m_ownNotifier.get();
    }
    // Without a given clock, the elapsed timer started here counts milliseconds from the window's
    // construction.
    if (!m_clockMs) {
        m_systemClock.start();
        m_clockMs = [this] { return m_systemClock.elapsed(); };
    }
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // 536 by 572 pixels, and with the fixed-size hint the user cannot resize the window.
    setFixedSize(536, 572);

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Arial"), 9);
    font.setBold(true);
    setFont(font);

    // Created before buildControls, because the list editing callbacks and AddFolder hold on to
    // *m_busy.
    m_busy = new BusyState(this);
    buildControls();
    connectPreview(environment.soundOutput);
    setTabOrder();
    // Last of the set-up: the lambda handed to enableEditing calls m_hover, which stays null until
    // here, so it may only run once the user edits the list.
    installHoverFeedback();
    // A folder walk under way stops when the program ends.
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &FolderWalk::endAll);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    // Placed at -48 px horizontally, so it takes part in the focus chain without being seen.
    m_focusHolder =
        pushButton(this, "Command1", QStringLiteral("Command1"), twips(-720, 2640, 615, 495));

    m_fileList = new FileListModel(this);
    // Each entry's length is read in the background and shown beside its path.
    new EntryLengths(*m_fileList, {}, this);
    // The view shares the model created just above; EntryLengths fills in the length column for
    // the same model.
    m_listView = new FileListView(m_fileList, this);
    m_listView->setObjectName(QStringLiteral("ListView1"));
    m_listView->setGeometry(twips(120, 120, 7800, 2535));
    m_listView->setToolTip(QStringLiteral(
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
        "window to reveal full names."));
    // The editing gestures learn through two callbacks whether the window is busy and how to put
    // the arrow back; the drag pointer is read from the program folder.
    m_listView->enableEditing(
        {[this] { return m_busy->isBusy(); }, [this] { m_hover->show(WindowPointer::Arrow); }},
        m_programFolder + QStringLiteral("/drag.ico"));
    // Drops onto the list view go through FileDrop into the same model; addPaths reuses it.
    m_fileDrop = new FileDrop(m_listView, *m_fileList, *m_dialogs);

    m_progressBar = place<CaptionProgressBar>(this, "ProgressBar1", twips(120, 8050, 7800, 405));

    m_addFilesButton = pushButton(this, "PushButton1", QStringLiteral("Add MP3 File(s)"),
                                  twips(120, 2750, 3840, 405));
    m_addFolderButton =
        pushButton(this, "PushButton3", QStringLiteral("Add All MP3 File(s) In Folder"),
                   twips(4080, 2750, 3840, 405));
    // AddFolder gets the dialogs, settings, list and busy state it needs to walk a folder tree and
    // mark the window busy meanwhile.
    auto* addFolder = new AddFolder({*m_dialogs, m_settings, *m_fileList, *m_busy}, this);
    connect(m_addFolderButton, &QPushButton::clicked, addFolder, &AddFolder::addFolderTree);
    m_startButton = pushButton(this, "PushButton2", QStringLiteral("Start Converting"),
                               twips(120, 7530, 5820, 405));
    m_stopButton =
        pushButton(this, "PushButton8", QStringLiteral("Stop"), twips(6060, 7530, 1860, 405));
    // Stays disabled until the run reports busyChanged(true).
    m_stopButton->setEnabled(false);
    m_clearButton =
        pushButton(this, "PushButton4", QStringLiteral("Clear List"), twips(120, 3260, 3840, 405));
    connect(m_addFilesButton, &QPushButton::clicked, this, &MainWindow::addFiles);
    connect(m_clearButton, &QPushButton::clicked, this, &MainWindow::clearList);
    m_samplesButton = pushButton(this, "PushButton5", QStringLiteral("Load Sample/Example Files"),
                                 twips(4080, 3260, 3840, 405));

    m_speedFrame = frame(this, "Frame2", QStringLiteral("Speed"), twips(120, 3720, 7800, 945));
    m_speedSlider = place<QSlider>(m_speedFrame, "Slider1", twips(240, 300, 4260, 495));
    m_speedSlider->setOrientation(Qt::Horizontal);
    // Speeds run from SlowestSpeedChoice to HighestSpeed, with 100 as the starting value.
    m_speedSlider->setRange(SlowestSpeedChoice, HighestSpeed);
    m_speedSlider->setSingleStep(1);
    m_speedSlider->setPageStep(10);
    m_speedSlider->setTickInterval(10);
    m_speedSlider->setTickPosition(QSlider::TicksBelow);
    // Without tracking, valueChanged fires when the handle is released rather than at every
    // position it passes, so the preview restart wired to it runs once per drag.
    m_speedSlider->setTracking(false);
    m_speedSlider->setValue(100);
    m_keepPitchBox = place<QCheckBox>(m_speedFrame, "Check1", twips(6060, 360, 1620, 255));
    m_keepPitchBox->setText(QStringLiteral("Keep pitch"));
    m_shortenPausesBox = place<QCheckBox>(m_speedFrame, "Check4", twips(6060, 630, 1700, 255));
    m_shortenPausesBox->setText(QStringLiteral("Shorten pauses"));
    m_listenButton = pushButton(m_speedFrame, "PushButton9", QStringLiteral("Listen"),
                                twips(4620, 285, 1320, 405));
    // Checkable so it can show whether a preview plays; playingChanged and listen keep its checked
    // state in line with the preview.
    m_listenButton->setCheckable(true);
    m_listenButton->setToolTip(ListenTip);

    m_bitRateFrame =
        frame(this, "Frame3", QStringLiteral("Kilobits Per Second"), twips(120, 4730, 4560, 800));
    m_bitRateBox = place<QComboBox>(m_bitRateFrame, "Combo1", twips(240, 300, 2760, 345));
    m_bitRateBox->setEditable(false);
    // The kind of result sits beside its rate: every format is encoded at the chosen rate.
    m_formatBox = place<QComboBox>(m_bitRateFrame, "Combo2", twips(3120, 300, 1320, 345));
    m_formatBox->setEditable(false);
    m_formatBox->setToolTip(QStringLiteral("Format"));
    m_formatBox->setAccessibleName(QStringLiteral("Format"));
    // Beside the bit rate: both say how the result is encoded, before where it goes.
    m_loudnessFrame =
        frame(this, "Frame6", QStringLiteral("Loudness"), twips(4800, 4730, 3120, 800));
    m_loudnessBox = place<QComboBox>(m_loudnessFrame, "Combo3", twips(240, 300, 2640, 345));
    m_loudnessBox->setEditable(false);

    m_saveOptionFrame =
        frame(this, "Frame5", QStringLiteral("Save Option"), twips(120, 5590, 7800, 1845));
    m_toFolderOption =
        place<QRadioButton>(m_saveOptionFrame, "Option1", twips(240, 300, 3615, 255));
    m_toFolderOption->setText(QStringLiteral("Save results to this folder:"));
    m_toFolderOption->setChecked(true);
    m_besideSourceOption =
        place<QRadioButton>(m_saveOptionFrame, "Option2", twips(240, 1440, 3615, 255));
    m_besideSourceOption->setText(QStringLiteral("Save results in folder of original file"));
    // The folder row's frame also holds "Keep sub-folders", which only a chosen folder can use.
    m_outputFolderFrame = frame(m_saveOptionFrame, "Frame1", QString(), twips(480, 510, 6840, 870));
    m_outputFolderEdit = place<QLineEdit>(m_outputFolderFrame, "Text1", twips(240, 120, 5670, 345));
    m_chooseFolderButton = pushButton(m_outputFolderFrame, "PushButton7", QStringLiteral("..."),
                                      twips(6000, 120, 600, 345));
    m_keepSubfoldersBox =
        place<QCheckBox>(m_outputFolderFrame, "Check2", twips(240, 525, 3000, 255));
    m_keepSubfoldersBox->setText(QStringLiteral("Keep sub-folders"));
    m_skipConvertedBox =
        place<QCheckBox>(m_saveOptionFrame, "Check3", twips(3960, 1440, 3600, 255));
    m_skipConvertedBox->setText(QStringLiteral("Skip files already converted"));

    // The options panel reads and restores all choices through these controls, with the settings
    // store and dialogs for saving and warnings.
    OptionsControls controls;
    controls.speedSlider = m_speedSlider;
    controls.keepPitchBox = m_keepPitchBox;
    controls.shortenPausesBox = m_shortenPausesBox;
    controls.speedFrame = m_speedFrame;
    controls.bitRateBox = m_bitRateBox;
    controls.loudnessBox = m_loudnessBox;
    controls.formatBox = m_formatBox;
    controls.toFolderOption = m_toFolderOption;
    controls.besideSourceOption = m_besideSourceOption;
    controls.outputFolderFrame = m_outputFolderFrame;
    controls.outputFolderEdit = m_outputFolderEdit;
    controls.browseButton = m_chooseFolderButton;
    controls.keepFoldersBox = m_keepSubfoldersBox;
    controls.skipConvertedBox = m_skipConvertedBox;
    m_optionsPanel = new OptionsPanel(controls, m_settings, *m_dialogs, this);

    connect(m_samplesButton, &QPushButton::clicked, this, &MainWindow::loadSamples);
    connectConversion();
}

void MainWindow::connectConversion()
{
    // The options are fetched through a callback whenever the run asks for them, not copied now.
    m_conversion = new ConversionRun(
        *m_fileList, [this] { return m_optionsPanel->current(); }, this);
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::startConverting);
    connect(m_stopButton, &QPushButton::clicked, this, &MainWindow::stopConverting);
    connect(m_conversion, &ConversionRun::unexpectedFailure, this,
            [this](const UnexpectedFailure& failure) { ShowErrorBox(*m_dialogs, failure); });
    connect(m_conversion, &ConversionRun::refused, this, [this](StartProblem problem) {
        m_dialogs->message(ApplicationTitle(), StartRefusalMessage(problem));
    });
    // A run disables Listen; the space bar shortcut checks the same enabled state, so no preview
    // can start by key during a run either.
    connect(m_conversion, &ConversionRun::busyChanged, this, [this](bool busy) {
        m_busy->setRunning(busy);
        m_stopButton->setEnabled(busy);
        m_listenButton->setEnabled(!busy);
    });
    // The progress view gets the window, bar, dialogs, notifier and clock it reports the run
    // through.
    m_runView =
        new RunProgressView(*m_conversion, *m_fileList,
                            {*this, *m_progressBar, *m_dialogs, *m_notifier, m_clockMs}, this);
    // Repeats a close that closeEvent refused while converting; this time closeEvent finds no run
    // and moves on to the preview check.
    connect(m_conversion, &ConversionRun::finished, this, [this] {
        if (m_closing)
            close();
    });
    new RunListStates(*m_conversion, *m_fileList, this);
}

void MainWindow::connectPreview(SoundOutput* output)
{
    // Without a given output, the computer's sound output is used, owned by the window.
    if (!output)
        output = new AudioSinkOutput(this);
    // Options and the list's paths reach the preview through callbacks, read at the time the
    // preview needs them.
    m_preview = new Preview(
        *output, [this] { return m_optionsPanel->current(); },
        [this] { return m_fileList->paths(); }, this);
    connect(m_listenButton, &QPushButton::clicked, this, &MainWindow::listen);
    // WidgetShortcut means the space bar only acts while the list view itself has focus.
    auto* spaceBar = new QShortcut(QKeySequence(Qt::Key_Space), m_listView);
    spaceBar->setContext(Qt::WidgetShortcut);
    connect(spaceBar, &QShortcut::activated, this, [this] {
        if (m_listenButton->isEnabled())
            listen();
    });
    // Escape is a window-wide shortcut, so it stops a preview from any control.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, m_preview,
            &Preview::stop);
    // A user sweeping the slider hears each speed from where the sound was.
    connect(m_speedSlider, &QSlider::valueChanged, m_preview, &Preview::restart);
    connect(m_keepPitchBox, &QCheckBox::toggled, m_preview, &Preview::restart);
    connect(m_shortenPausesBox, &QCheckBox::toggled, m_preview, &Preview::restart);
    connect(m_bitRateBox, &QComboBox::currentIndexChanged, m_preview, &Preview::restart);
    connect(m_loudnessBox, &QComboBox::currentIndexChanged, m_preview, &Preview::restart);
    // Removing rows and resetting the whole model both lead to the same check of whether the
    // playing file is still listed.
    connect(m_fileList, &QAbstractItemModel::rowsRemoved, this,
            &MainWindow::stopPreviewOfRemovedEntry);
    connect(m_fileList, &QAbstractItemModel::modelReset, this,
            &MainWindow::stopPreviewOfRemovedEntry);

    connect(m_preview, &Preview::playingChanged, m_listenButton, &QPushButton::setChecked);
    connect(m_preview, &Preview::measuringChanged, this, [this](bool measuring) {
        // An empty text ends the wait; while measuring, a book of more than one part gets the book
        // wording, a single file the file wording.
        showPreviewWait(!measuring                          ? QString()
                        : m_preview->bookParts().size() > 1 ? MeasuringBookText
                                                            : MeasuringFileText);
    });
    connect(m_preview, &Preview::findingPausesChanged, this,
            [this](bool finding) { showPreviewWait(finding ? FindingPausesText : QString()); });
    connect(m_preview, &Preview::refused, this, [this](StartProblem problem) {
        m_dialogs->message(ApplicationTitle(), StartRefusalMessage(problem));
    });
    connect(m_preview, &Preview::noSoundOutput, this, &MainWindow::tellNoSoundOutput);
    connect(m_preview, &Preview::failed, this, &MainWindow::previewFailed);
    // Repeats a close that closeEvent refused while the preview's tools were still running.
    connect(m_preview, &Preview::toolsEnded, this, [this] {
        if (m_closing)
            close();
    });
}

void MainWindow::listen()
{
    // A press shows the button checked; the preview decides whether it plays.
    m_listenButton->setChecked(m_preview->isPlaying());
    // A second press while playing stops the preview and starts nothing new.
    if (m_preview->isPlaying()) {
        m_preview->stop();
        return;
    }
    // An empty list is refused with the same message a run would give for no files.
    if (m_fileList->count() == 0) {
        m_dialogs->message(ApplicationTitle(), StartRefusalMessage(StartProblem::NoFiles));
        return;
    }
    // selectedRow returns -1 with no selection; std::max turns that into 0, the first entry.
    m_preview->play(m_fileList->text(std::max(0, m_listView->selectedRow())));
}

// The bar is idle while no run goes: it tells why the sound has not begun yet (waitText), and
// then, given no text, shows again what it showed before.
void MainWindow::showPreviewWait(const QString& waitText)
{
    // Restoring empties m_captionBeforeWait through std::exchange, so a second empty text leaves
    // the caption as it is.
    if (waitText.isEmpty()) {
        if (m_captionBeforeWait)
            m_progressBar->setCaption(*std::exchange(m_captionBeforeWait, std::nullopt));
        return;
    }
    // Only the first wait saves the caption: measuring followed by finding pauses still restores
    // the caption from before measuring, not the measuring text.
    if (!m_captionBeforeWait)
        m_captionBeforeWait = m_progressBar->caption();
    m_progressBar->setCaption(waitText);
}

void MainWindow::tellNoSoundOutput()
{
    // The tooltip changes for good, and showText displays it at once at the button's bottom-left
    // corner instead of waiting for a hover.
    m_listenButton->setToolTip(NoSoundOutputTip);
    QToolTip::showText(m_listenButton->mapToGlobal(m_listenButton->rect().bottomLeft()),
                       NoSoundOutputTip, m_listenButton);
}

void MainWindow::previewFailed(const FileFailure& failure)
{
    // A report with one group holding the single failed file, shown as a warning with its details.
    const RunReport report =
        MakeRunReport(QStringLiteral("The preview stopped."),
                      {{QStringLiteral("1 file could not be played:"), FailureEntries({failure})}});
    m_dialogs->message(ApplicationTitle(), report.text, Dialogs::Icon::Warning, report.details);
}

void MainWindow::stopPreviewOfRemovedEntry()
{
    // Only a preview that plays and whose source is no longer in the list is stopped; other
    // removals leave it playing.
    if (m_preview->isPlaying() && !m_fileList->contains(m_preview->source()))
        m_preview->stop();
}

void MainWindow::startConverting()
{
    // A preview never plays alongside a run: it is stopped before the run starts.
    m_preview->stop();
    m_conversion->start();
}

void MainWindow::stopConverting()
{
    // A press with no run under way does nothing, so the view is not told of a stop that has
    // nothing to stop.
    if (!m_conversion->isConverting())
        return;
    // The view hears of the user's stop before the run is told to stop.
    m_runView->stopPressed();
    m_conversion->stop();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // m_closing makes the finished handler close the window again once the run has ended.
    if (m_conversion->isConverting()) {
        // The window closes once the run has ended its tools and removed unfinished outputs.
        event->ignore();
        m_closing = true;
        m_runView->windowCloses();
        m_conversion->stop();
        return;
    }
    // Stopping the preview may leave its tools still running; only when none run does the close go
    // ahead.
    m_preview->stop();
    if (m_preview->hasRunningTools()) {
        // The window closes once the preview's SoX runs have ended.
        event->ignore();
        m_closing = true;
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::setTabOrder()
{
    // The order in which Tab moves through the controls, starting with the hidden focus holder.
    const QList<QWidget*> order = {
        m_focusHolder,        m_listView,           m_progressBar,       m_addFilesButton,
        m_addFolderButton,    m_startButton,        m_stopButton,        m_clearButton,
        m_samplesButton,      m_speedFrame,         m_speedSlider,       m_listenButton,
        m_keepPitchBox,       m_shortenPausesBox,   m_bitRateFrame,      m_bitRateBox,
        m_formatBox,          m_loudnessFrame,      m_loudnessBox,       m_saveOptionFrame,
        m_toFolderOption,     m_besideSourceOption, m_outputFolderFrame, m_outputFolderEdit,
        m_chooseFolderButton, m_keepSubfoldersBox,  m_skipConvertedBox};
    // Chains each control to the next one in the list.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The hidden focus holder takes the focus first, so no visible control shows a focus mark.
    m_focusHolder->setFocus();
}

void MainWindow::startUp()
{
    // The steps run in order under one routine for the start-up; reportUnreadableStore runs
    // between them on its own, and restore is handed the routine itself.
    GuardedRoutine routine(*m_dialogs, ReportingPlace::StartUp);
    routine.step(102, [&] { ApplySkin(*this, m_programFolder); });
    routine.step(102, [&] { setWindowTitle(QLatin1String(ProductName)); });
    routine.step(102, [&] {
        QIcon icon;
        // One icon holds all four sizes from the resources, so the platform can pick the size it
        // needs.
        for (int size : {32, 48, 128, 256})
            icon.addFile(QStringLiteral(":/artwork/icon-%1.png").arg(size), QSize(size, size));
        setWindowIcon(icon);
    });
    routine.step(104,
                 [&] { SetApplicationTitle(ApplicationTitleFor(QLatin1String(ProductName))); });
    m_optionsPanel->reportUnreadableStore();
    // Runs after the skin and the titles; a missing cursor file leaves the hand looking like the
    // arrow.
    routine.step(106, [&] { loadHandPicture(); });
    routine.step(108, [&] {
        // Sample files are recorded only while the Snapshot setting is empty.
        if (m_settings.GetSetting(SettingKey::Snapshot, QString()).isEmpty())
            RecordSampleFiles(m_settings, m_programFolder);
    });

    // The two columns must exist before the next step divides the width between them.
    routine.step(130, [&] {
        m_fileList->addColumn(QStringLiteral("MP3 File(s)"));
        m_fileList->addColumn(QStringLiteral("Length"));
    });
    // 7000 twips make 467 pixels, split between paths and lengths.
    routine.step(132, [&] { m_listView->shareColumnWidth(int(std::lround(7000 / 15.0))); });

    // The saved choices are restored last, after the columns and the pointer picture.
    m_optionsPanel->restore(routine);
}

void MainWindow::addPaths(const QStringList& paths)
{
    // Programmatic adds take the same path as a drop, folders included, keeping the given order.
    m_fileDrop->dropFiles(paths);
}

void MainWindow::addFiles()
{
    AddFilesThroughOpenDialog(*m_dialogs, *m_fileList);
}

void MainWindow::clearList()
{
    GuardedRoutine routine(*m_dialogs, ReportingPlace::clear);
    // Clearing goes through the list's editing, under a guarded routine that reports failures.
    routine.step(100, [&] { m_listView->editing().clear(); });
}

void MainWindow::loadSamples()
{
    GuardedRoutine routine(*m_dialogs, ReportingPlace::LoadSamples);
    // The samples are loaded first; the question about opening their folder comes only afterwards.
    routine.step(102, [&] {
        LoadSampleFiles(*m_fileList, m_settings);
        if (m_dialogs->askYesNo(ApplicationTitle(), SamplesFolderQuestion))
            m_dialogs->openFolder(SampleFiles::Folder(m_programFolder));
    });
}

void MainWindow::installHoverFeedback()
{
    // Parented to the window, which also deletes it; the busy state decides whether the hourglass
    // overrides hovering.
    m_hover = new HoverFeedback(*this, *m_busy);
    // Push buttons show the hand picture loaded in startUp.
    m_hover->watch({m_addFilesButton, m_startButton, m_addFolderButton, m_clearButton,
                    m_samplesButton, m_chooseFolderButton, m_stopButton, m_listenButton},
                   WindowPointer::Hand);
    // The window's own surface, its frames and the output folder box show the arrow; controls in
    // neither list leave the pointer as it is.
    m_hover->watch({this, m_outputFolderFrame, m_speedFrame, m_bitRateFrame, m_loudnessFrame,
                    m_saveOptionFrame, m_outputFolderEdit},
                   WindowPointer::Arrow);
}

void MainWindow::loadHandPicture()
{
    const QString path = m_programFolder + QStringLiteral("/HAND-M.CUR");
    // Without the file, nullopt is stored and the hand looks like the arrow.
    m_hover->setHandPicture(FileExists(path) ? LoadCursorFile(path) : std::nullopt);
}
