#pragma once

#include "engine/choices/SettingsStore.h"

#include <QCursor>
#include <QWidget>
#include <memory>
#include <optional>

class CaptionProgressBar;
class ConversionRun;
struct RunOutcome;
class Dialogs;
class FileDrop;
class FileListModel;
class FileListView;
class OptionsPanel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

// The window pointer, which doubles as the busy flag.
namespace WindowPointer {
inline constexpr int Default = 0;
inline constexpr int Hourglass = 11;
inline constexpr int Custom = 99;
} // namespace WindowPointer

// The program's one window. Controls carry their names as object names ("PushButton2",
// "ListView1", ...), so tests can find them.
class Form1 : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        Dialogs* dialogs = nullptr; // null: the window shows real dialogs
        QString programFolder;      // the folder the program reads its own files from
    };

    explicit Form1(const Environment& environment, QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence, run once before the window is shown.
    void Form_Load();

    int MousePointer() const { return m_mousePointer; }
    void setMousePointer(int pointer);
    bool isBusy() const { return m_mousePointer == WindowPointer::Hourglass; }

    Dialogs& dialogs() { return *m_dialogs; }
    SettingsStore& settings() { return m_settings; }
    OptionsPanel& optionsPanel() { return *m_optionsPanel; }
    FileListModel& fileList() { return *m_fileList; }
    ConversionRun& conversion() { return *m_conversion; }
    QString programFolder() const { return m_programFolder; }

    // Appends files and folders as if they were dropped onto the list, in order.
    void addPaths(const QStringList& paths);

    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton8_Click();
    void PushButton4_Click();
    void PushButton5_Click();

protected:
    // Closing during a conversion first ends the running tool and removes its unfinished output;
    // the window closes as soon as that is done.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void connectConversion();
    void conversionFinished(const RunOutcome& outcome);
    void setTabOrder();
    void loadCustomPointer();
    void installHoverFeedback();

    QString m_programFolder;
    std::unique_ptr<Dialogs> m_ownDialogs;
    Dialogs* m_dialogs = nullptr;
    SettingsStore m_settings;
    int m_mousePointer = WindowPointer::Default;
    std::optional<QCursor> m_customPointer;

    FileListModel* m_fileList = nullptr;
    QPushButton* m_command1 = nullptr;
    FileListView* m_listView1 = nullptr;
    FileDrop* m_fileDrop = nullptr;
    CaptionProgressBar* m_progressBar1 = nullptr;
    QPushButton* m_pushButton1 = nullptr;
    QPushButton* m_pushButton2 = nullptr;
    QPushButton* m_pushButton3 = nullptr;
    QPushButton* m_pushButton4 = nullptr;
    QPushButton* m_pushButton5 = nullptr;
    QPushButton* m_pushButton7 = nullptr;
    QPushButton* m_pushButton8 = nullptr; // "Stop"
    QCheckBox* m_check1 = nullptr;        // "Keep pitch"
    QCheckBox* m_check2 = nullptr;        // "Keep sub-folders"
    QCheckBox* m_check3 = nullptr;        // "Skip files already converted"
    QGroupBox* m_frame1 = nullptr;
    QGroupBox* m_frame2 = nullptr;
    QGroupBox* m_frame3 = nullptr;
    QGroupBox* m_frame5 = nullptr;
    QSlider* m_slider1 = nullptr;
    QComboBox* m_combo1 = nullptr;
    QRadioButton* m_option1 = nullptr;
    QRadioButton* m_option2 = nullptr;
    QLineEdit* m_text1 = nullptr;
    OptionsPanel* m_optionsPanel = nullptr;
    ConversionRun* m_conversion = nullptr;
    bool m_closing = false;     // a close waits for the run to end
    bool m_stopPressed = false; // the run ends because the user pressed Stop
};
