#pragma once

#include "engine/choices/ConversionChoices.h"

#include <QObject>
#include <QString>
#include <QStringList>

class Dialogs;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class SettingsStore;

// The controls of the options panel.
struct OptionsControls {
    QSlider* slider1 = nullptr;
    QCheckBox* check1 = nullptr; // "Keep pitch"
    QGroupBox* frame2 = nullptr;
    QComboBox* combo1 = nullptr;
    QRadioButton* option1 = nullptr;
    QRadioButton* option2 = nullptr;
    QGroupBox* frame1 = nullptr;
    QLineEdit* text1 = nullptr;
    QPushButton* pushButton7 = nullptr;
    QCheckBox* check2 = nullptr; // "Keep sub-folders", inside frame1
    QCheckBox* check3 = nullptr; // "Skip files already converted"
};

// The speed, bit-rate and save-location choices. The controls hold the choices; every
// handler writes the new choice to the settings store at once.
class OptionsPanel : public QObject {
    Q_OBJECT
public:
    OptionsPanel(const OptionsControls& controls, SettingsStore& settings, Dialogs& dialogs,
                 QObject* parent = nullptr);

    ConversionChoices current() const;

    // Start-up's assignments; each runs the control's handler as a user's change would.
    // Throws RunTimeError for a value the control cannot take.
    void assignSpeed(int percent);
    void assignOutputFolder(const QString& folder);
    void assignKeepPitch(bool keep);
    void assignKeepFolders(bool keep);
    void assignSkipConverted(bool skip);
    void fillBitRates();
    void assignBitRate(const QString& entry);
    void assignOption(QRadioButton* option, bool selected);
    void updateFrame1();

    // Tells the user, once at start, that the saved choices could not be read.
    void reportUnreadableStore();

    void Slider1_Change();
    void Slider1_Click();
    void Check1_Click();
    void Check2_Click();
    void Check3_Click();
    void Combo1_Click();
    void Option1_Click();
    void Option2_Click();
    void Text1_Change();
    void PushButton7_Click();

private:
    // Stores a value for a handler that has no error box of its own: a store that cannot be
    // written is reported once, not at every keystroke.
    void save(const char* key, const QString& value);

    OptionsControls m_controls;
    SettingsStore& m_settings;
    Dialogs& m_dialogs;
    bool m_toldStoreUnwritable = false;
};
