#pragma once

#include "engine/choices/SettingsStore.h"
#include "window/HoverFeedback.h"

#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BusyState;
class CaptionProgressBar;
class ConversionRun;
class RunEndNotifier;
class RunProgressView;
class RunListStates;
class Dialogs;
class FileDrop;
struct FileFailure;
class FileListModel;
class FileListView;
class OptionsPanel;
class Preview;
class SoundOutput;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

// The program's one window. Controls carry their names as object names ("PushButton2",
// "ListView1", ...), so tests can find them.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        Dialogs* dialogs = nullptr;           // null: the window shows real dialogs
        QString programFolder;                // the folder the program reads its own files from
        SoundOutput* soundOutput = nullptr;   // null: the computer's sound output plays previews
        RunEndNotifier* notifier = nullptr;   // null: the desktop's notification service
        std::function<qint64()> clockMs = {}; // a steady clock in ms; null: the system's
    };

    explicit MainWindow(const Environment& environment, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence, run once before the window is shown.
    void startUp();

    // A run or a folder walk under way makes the window busy; the pointer follows.
    BusyState& busyState() { return *m_busy; }
    HoverFeedback& hoverFeedback() { return *m_hover; }
    WindowPointer pointer() const { return m_hover->pointer(); }

    OptionsPanel& optionsPanel() { return *m_optionsPanel; }
    FileListModel& fileList() { return *m_fileList; }
    ConversionRun& conversion() { return *m_conversion; }
    Preview& preview() { return *m_preview; }
    QString programFolder() const { return m_programFolder; }

    // Appends files and folders as if they were dropped onto the list, in order.
    void addPaths(const QStringList& paths);

    // What the buttons do: "Add MP3 File(s)", "Start Converting", "Stop", "Clear List" and
    // "Load Sample/Example Files".
    void addFiles();
    void startConverting();
    void stopConverting();
    void clearList();
    void loadSamples();
    // "Listen": plays the selected entry (the first one when none is selected), or stops the
    // preview that plays.
    void listen();

protected:
    // Closing during a conversion first ends the running tool and removes its unfinished output,
    // and closing during a preview ends its SoX runs; the window closes as soon as that is done.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void connectConversion();
    void connectPreview(SoundOutput* output);
    void previewFailed(const FileFailure& failure);
    void tellNoSoundOutput();
    void showPreviewWait(const QString& waitText);
    void stopPreviewOfRemovedEntry();
    void setTabOrder();
    void loadHandPicture();
    void installHoverFeedback();

    QString m_programFolder;
    std::unique_ptr<Dialogs> m_ownDialogs;
    Dialogs* m_dialogs = nullptr;
    SettingsStore m_settings;
    BusyState* m_busy = nullptr;
    HoverFeedback* m_hover = nullptr;

    FileListModel* m_fileList = nullptr;
    QPushButton* m_focusHolder = nullptr; // hidden: takes the focus first
    FileListView* m_listView = nullptr;
    FileDrop* m_fileDrop = nullptr;
    CaptionProgressBar* m_progressBar = nullptr;
    QPushButton* m_addFilesButton = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_addFolderButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_samplesButton = nullptr;
    QPushButton* m_chooseFolderButton = nullptr;
    QPushButton* m_stopButton = nullptr;      // "Stop"
    QPushButton* m_listenButton = nullptr;    // "Listen"
    QCheckBox* m_keepPitchBox = nullptr;      // "Keep pitch"
    QCheckBox* m_shortenPausesBox = nullptr;  // "Shorten pauses"
    QCheckBox* m_keepSubfoldersBox = nullptr; // "Keep sub-folders"
    QCheckBox* m_skipConvertedBox = nullptr;  // "Skip files already converted"
    QGroupBox* m_outputFolderFrame = nullptr;
    QGroupBox* m_speedFrame = nullptr;
    QGroupBox* m_bitRateFrame = nullptr;
    QGroupBox* m_loudnessFrame = nullptr;
    QGroupBox* m_saveOptionFrame = nullptr;
    QSlider* m_speedSlider = nullptr;
    QComboBox* m_bitRateBox = nullptr;
    QComboBox* m_loudnessBox = nullptr;
    QComboBox* m_formatBox = nullptr;
    QRadioButton* m_toFolderOption = nullptr;
    QRadioButton* m_besideSourceOption = nullptr;
    QLineEdit* m_outputFolderEdit = nullptr;
    OptionsPanel* m_optionsPanel = nullptr;
    ConversionRun* m_conversion = nullptr;
    std::unique_ptr<RunEndNotifier> m_ownNotifier;
    RunEndNotifier* m_notifier = nullptr;
    std::function<qint64()> m_clockMs;
    QElapsedTimer m_systemClock;
    RunProgressView* m_runView = nullptr;
    Preview* m_preview = nullptr;
    // The bar's caption as the preview began to wait for its loudness or pauses.
    std::optional<QString> m_captionBeforeWait;
    bool m_closing = false; // a close waits for the run and the preview to end
};
