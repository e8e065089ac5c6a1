#include "window/MainWindow.h"

#include "engine/list/AddFolder.h"
#include "engine/list/FileListModel.h"
#include "engine/list/FolderWalk.h"
#include "engine/list/OpenFileAdding.h"
#include "engine/platform/ApplicationTitle.h"
#include "engine/platform/ErrorReport.h"
#include "engine/platform/FileTests.h"
#include "engine/platform/Paths.h"
#include "engine/platform/RunTimeError.h"
#include "engine/run/ConversionRun.h"
#include "engine/samples/SampleFiles.h"
#include "window/CaptionProgressBar.h"
#include "window/CursorFile.h"
#include "window/FileDrop.h"
#include "window/FileListView.h"
#include "window/HoverFeedback.h"
#include "window/OptionsPanel.h"
#include "window/QtDialogs.h"
#include "window/StartRefusal.h"
#include "window/WindowSkin.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <cmath>
#include <utility>

namespace {

constexpr auto ProductName = "Brindlewave";

// Positions are laid out in twips, 15 to a pixel.
QRect twips(int left, int top, int width, int height)
{
    auto px = [](int t) { return int(std::lround(t / 15.0)); };
    return QRect(px(left), px(top), px(width), px(height));
}

template <typename Control> Control* place(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* control = new Control(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    return control;
}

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

QGroupBox* frame(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* box = place<QGroupBox>(parent, name, geometry);
    box->setTitle(caption);
    return box;
}

} // namespace

Form1::Form1(const Environment& environment, QWidget* parent)
    : QWidget(parent), m_programFolder(environment.programFolder)
{
    if (environment.dialogs) {
        m_dialogs = environment.dialogs;
    } else {
        m_ownDialogs = std::make_unique<QtDialogs>(this);
        m_dialogs = m_ownDialogs.get();
    }
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(536, 572);

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Arial"), 9);
    font.setBold(true);
    setFont(font);

    buildControls();
    setTabOrder();
    installHoverFeedback();
    // A folder walk under way stops when the program ends.
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &FolderWalk::endAll);
}

Form1::~Form1() = default;

void Form1::buildControls()
{
    m_command1 =
        pushButton(this, "Command1", QStringLiteral("Command1"), twips(-720, 2640, 615, 495));

    m_fileList = new FileListModel(this);
    m_listView1 = new FileListView(m_fileList, this);
    m_listView1->setObjectName(QStringLiteral("ListView1"));
    m_listView1->setGeometry(twips(120, 120, 7800, 2535));
    m_listView1->setToolTip(QStringLiteral(
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
        "window to reveal full names."));
    m_listView1->enableEditing(
        {[this] { return isBusy(); }, [this] { setMousePointer(WindowPointer::Default); }},
        m_programFolder + QStringLiteral("/drag.ico"));
    m_fileDrop = new FileDrop(m_listView1, *m_fileList, *m_dialogs);

    m_progressBar1 = place<CaptionProgressBar>(this, "ProgressBar1", twips(120, 8050, 7800, 405));

    m_pushButton1 = pushButton(this, "PushButton1", QStringLiteral("Add MP3 File(s)"),
                               twips(120, 2750, 3840, 405));
    m_pushButton3 = pushButton(this, "PushButton3", QStringLiteral("Add All MP3 File(s) In Folder"),
                               twips(4080, 2750, 3840, 405));
    auto* addFolder = new AddFolder({*m_dialogs, m_settings, *m_fileList,
                                     [this](bool busy) {
                                         setMousePointer(busy ? WindowPointer::Hourglass
                                                              : WindowPointer::Default);
                                     }},
                                    this);
    connect(m_pushButton3, &QPushButton::clicked, addFolder, &AddFolder::PushButton3_Click);
    m_pushButton2 = pushButton(this, "PushButton2", QStringLiteral("Start Converting"),
                               twips(120, 7530, 5820, 405));
    m_pushButton8 =
        pushButton(this, "PushButton8", QStringLiteral("Stop"), twips(6060, 7530, 1860, 405));
    m_pushButton8->setEnabled(false);
    m_pushButton4 =
        pushButton(this, "PushButton4", QStringLiteral("Clear List"), twips(120, 3260, 3840, 405));
    connect(m_pushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(m_pushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    m_pushButton5 = pushButton(this, "PushButton5", QStringLiteral("Load Sample/Example Files"),
                               twips(4080, 3260, 3840, 405));

    m_frame2 = frame(this, "Frame2", QStringLiteral("Speed"), twips(120, 3720, 7800, 945));
    m_slider1 = place<QSlider>(m_frame2, "Slider1", twips(240, 300, 5700, 495));
    m_slider1->setOrientation(Qt::Horizontal);
    m_slider1->setRange(SlowestSpeedChoice, HighestSpeed);
    m_slider1->setSingleStep(1);
    m_slider1->setPageStep(10);
    m_slider1->setTickInterval(10);
    m_slider1->setTickPosition(QSlider::TicksBelow);
    m_slider1->setTracking(false);
    m_slider1->setValue(100);
    m_check1 = place<QCheckBox>(m_frame2, "Check1", twips(6060, 360, 1620, 255));
    m_check1->setText(QStringLiteral("Keep pitch"));

    m_frame3 =
        frame(this, "Frame3", QStringLiteral("Kilobits Per Second"), twips(120, 4730, 7800, 800));
    m_combo1 = place<QComboBox>(m_frame3, "Combo1", twips(240, 300, 7320, 345));
    m_combo1->setEditable(false);

    m_frame5 = frame(this, "Frame5", QStringLiteral("Save Option"), twips(120, 5590, 7800, 1845));
    m_option1 = place<QRadioButton>(m_frame5, "Option1", twips(240, 300, 3615, 255));
    m_option1->setText(QStringLiteral("Save results to this folder:"));
    m_option1->setChecked(true);
    m_option2 = place<QRadioButton>(m_frame5, "Option2", twips(240, 1440, 3615, 255));
    m_option2->setText(QStringLiteral("Save results in folder of original file"));
    // The folder row's frame also holds "Keep sub-folders", which only a chosen folder can use.
    m_frame1 = frame(m_frame5, "Frame1", QString(), twips(480, 510, 6840, 870));
    m_text1 = place<QLineEdit>(m_frame1, "Text1", twips(240, 120, 5670, 345));
    m_pushButton7 =
        pushButton(m_frame1, "PushButton7", QStringLiteral("..."), twips(6000, 120, 600, 345));
    m_check2 = place<QCheckBox>(m_frame1, "Check2", twips(240, 525, 3000, 255));
    m_check2->setText(QStringLiteral("Keep sub-folders"));
    m_check3 = place<QCheckBox>(m_frame5, "Check3", twips(3960, 1440, 3600, 255));
    m_check3->setText(QStringLiteral("Skip files already converted"));

    OptionsControls controls;
    controls.speedSlider = m_slider1;
    controls.keepPitchBox = m_check1;
    controls.speedFrame = m_frame2;
    controls.bitRateBox = m_combo1;
    controls.toFolderOption = m_option1;
    controls.besideSourceOption = m_option2;
    controls.outputFolderFrame = m_frame1;
    controls.outputFolderEdit = m_text1;
    controls.browseButton = m_pushButton7;
    controls.keepFoldersBox = m_check2;
    controls.skipConvertedBox = m_check3;
    m_optionsPanel = new OptionsPanel(controls, m_settings, *m_dialogs, this);

    connect(m_pushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connectConversion();
}

void Form1::connectConversion()
{
    m_conversion = new ConversionRun(
        *m_dialogs, *m_fileList, [this] { return m_optionsPanel->current(); }, this);
    connect(m_pushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(m_pushButton8, &QPushButton::clicked, this, &Form1::PushButton8_Click);
    connect(m_conversion, &ConversionRun::captionChanged, m_progressBar1,
            &CaptionProgressBar::setCaption);
    connect(m_conversion, &ConversionRun::valueChanged, m_progressBar1,
            &CaptionProgressBar::setExactValue);
    connect(m_conversion, &ConversionRun::refused, this, [this](StartProblem problem) {
        m_dialogs->message(ApplicationTitle(), StartRefusalMessage(problem));
    });
    connect(m_conversion, &ConversionRun::busyChanged, this, [this](bool busy) {
        setMousePointer(busy ? WindowPointer::Hourglass : WindowPointer::Default);
        m_pushButton8->setEnabled(busy);
    });
    connect(m_conversion, &ConversionRun::finished, this, &Form1::conversionFinished);
}

void Form1::PushButton2_Click()
{
    m_conversion->start();
}

void Form1::PushButton8_Click()
{
    if (!m_conversion->isConverting())
        return;
    m_stopPressed = true;
    m_conversion->stop();
}

void Form1::conversionFinished(const RunOutcome& outcome)
{
    const bool stopPressed = std::exchange(m_stopPressed, false);
    if (m_closing) {
        close();
        return;
    }
    if (outcome.listed <= 0)
        return;
    QString heading =
        !outcome.abortReason.isEmpty()
            ? outcome.abortReason + QStringLiteral("\r\n%1 of %2 files were converted.")
                                        .arg(outcome.converted)
                                        .arg(outcome.listed)
        : stopPressed ? StoppedHeading(outcome.converted, outcome.listed)
                      : DoneHeading();
    if (outcome.skipped > 0)
        heading += QStringLiteral("\r\n") + SkippedSentence(outcome.skipped);
    const RunReport report = MakeRunReport(
        heading, {ReportList::notConverted(outcome.failures),
                  ReportList::convertedWithoutTags(outcome.untagged),
                  ReportList::convertedAtFallbackBitrate(outcome.guessedRate, UsualKbps)});
    const bool allWell = outcome.failures.isEmpty() && outcome.untagged.isEmpty() &&
                         outcome.guessedRate.isEmpty() && outcome.abortReason.isEmpty();
    m_dialogs->message(ApplicationTitle(), report.text,
                       allWell ? Dialogs::Icon::None : Dialogs::Icon::Warning, report.details);
}

void Form1::closeEvent(QCloseEvent* event)
{
    if (m_conversion->isConverting()) {
        // The window closes once the run has ended its tools and removed unfinished outputs.
        event->ignore();
        m_closing = true;
        m_conversion->stop();
        return;
    }
    QWidget::closeEvent(event);
}

void Form1::setTabOrder()
{
    const QList<QWidget*> order = {
        m_command1,    m_listView1,   m_progressBar1, m_pushButton1, m_pushButton3, m_pushButton2,
        m_pushButton8, m_pushButton4, m_pushButton5,  m_frame2,      m_slider1,     m_check1,
        m_frame3,      m_combo1,      m_frame5,       m_option1,     m_option2,     m_frame1,
        m_text1,       m_pushButton7, m_check2,       m_check3};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The hidden focus holder takes the focus first, so no visible control shows a focus mark.
    m_command1->setFocus();
}

void Form1::Form_Load()
{
    GuardedRoutine routine(*m_dialogs, QStringLiteral("Form1"), QStringLiteral("Form_Load"));
    routine.step(102, [&] { ApplySkin(*this, m_programFolder); });
    routine.step(102, [&] { setWindowTitle(QLatin1String(ProductName)); });
    routine.step(102, [&] {
        QIcon icon;
        for (int size : {32, 48, 128, 256})
            icon.addFile(QStringLiteral(":/artwork/icon-%1.png").arg(size), QSize(size, size));
        setWindowIcon(icon);
    });
    routine.step(104,
                 [&] { SetApplicationTitle(ApplicationTitleFor(QLatin1String(ProductName))); });
    m_optionsPanel->reportUnreadableStore();
    routine.step(106, [&] { loadCustomPointer(); });
    routine.step(108, [&] {
        if (m_settings.GetSetting(SettingKey::Snapshot, QString()).isEmpty())
            RecordSampleFiles(m_settings, m_programFolder);
    });

    routine.step(130, [&] { m_fileList->addColumn(QStringLiteral("MP3 File(s)")); });
    routine.step(132,
                 [&] { m_listView1->header()->resizeSection(0, int(std::lround(7000 / 15.0))); });

    m_optionsPanel->restore(routine);
}

void Form1::addPaths(const QStringList& paths)
{
    m_fileDrop->ListView1_OLEDragDrop(paths);
}

void Form1::PushButton1_Click()
{
    AddFilesThroughOpenDialog(*m_dialogs, *m_fileList);
}

void Form1::PushButton4_Click()
{
    GuardedRoutine routine(*m_dialogs, QStringLiteral("Form1"),
                           QStringLiteral("PushButton4_Click"));
    routine.step(100, [&] { m_listView1->editing().ClearList(); });
}

void Form1::PushButton5_Click()
{
    GuardedRoutine routine(*m_dialogs, QStringLiteral("Form1"),
                           QStringLiteral("PushButton5_Click"));
    routine.step(102,
                 [&] { LoadSampleFiles(*m_fileList, m_settings, *m_dialogs, m_programFolder); });
}

void Form1::installHoverFeedback()
{
    auto* hover = new HoverFeedback(*this);
    hover->watch({m_pushButton1, m_pushButton2, m_pushButton3, m_pushButton4, m_pushButton5,
                  m_pushButton7, m_pushButton8},
                 WindowPointer::Custom);
    hover->watch({this, m_frame1, m_frame2, m_frame3, m_frame5, m_text1}, WindowPointer::Default);
}

void Form1::loadCustomPointer()
{
    const QString path = m_programFolder + QStringLiteral("/HAND-M.CUR");
    m_customPointer = FileExists(path) ? LoadCursorFile(path) : std::nullopt;
}

void Form1::setMousePointer(int pointer)
{
    m_mousePointer = pointer;
    switch (pointer) {
    case WindowPointer::Hourglass:
        setCursor(Qt::WaitCursor);
        break;
    case WindowPointer::Custom:
        setCursor(m_customPointer.value_or(QCursor(Qt::ArrowCursor)));
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}
