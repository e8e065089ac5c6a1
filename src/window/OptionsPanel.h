#pragma once

#include "engine/choices/ConversionChoices.h"
#include "engine/choices/StoredChoices.h"

#include <QObject>
#include <QString>

class Dialogs;
class GuardedRoutine;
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
    QSlider* speedSlider = nullptr;
    QCheckBox* keepPitchBox = nullptr;
    QCheckBox* shortenPausesBox = nullptr;
    QGroupBox* speedFrame = nullptr; // its caption shows the speed
    QComboBox* bitRateBox = nullptr;
    QComboBox* loudnessBox = nullptr;
    QComboBox* formatBox = nullptr; // beside the rate, in the same frame
    QRadioButton* toFolderOption = nullptr;
    QRadioButton* besideSourceOption = nullptr;
    QGroupBox* outputFolderFrame = nullptr; // holds the output folder's box and "..."
    QLineEdit* outputFolderEdit = nullptr;
    QPushButton* browseButton = nullptr;
    QCheckBox* keepFoldersBox = nullptr; // inside outputFolderFrame
    QCheckBox* skipConvertedBox = nullptr;
};

// The speed, bit-rate, loudness and save-location choices. The controls hold the choices; every
// handler writes the new choice to the settings store at once.
class OptionsPanel : public QObject {
    Q_OBJECT
public:
    OptionsPanel(const OptionsControls& controls, SettingsStore& settings, Dialogs& dialogs,
                 QObject* parent = nullptr);

    // The choices as the controls hold them now, with the stored number of jobs.
    ConversionChoices current() const;

    // Start-up: fills the bit-rate list and shows the stored choices, each step under its line
    // label in the routine's error box. A value that cannot be read is reported there and leaves
    // its control as it is; every assignment runs the control's handler as a user's change would.
    void restore(GuardedRoutine& routine);

    // Tells the user, once at start, that the saved choices could not be read.
    void reportUnreadableStore();

    void speedChanged();
    void keepPitchToggled();
    void shortenPausesToggled();
    void keepFoldersToggled();
    void skipConvertedToggled();
    void bitRateChosen();
    void loudnessChosen();
    void formatChosen();
    void saveOptionChosen();
    void outputFolderEdited();
    void browseForOutputFolder();

private:
    void fillBitRates();
    void fillFormats();
    BitRate chosenBitRate() const;
    void showBitRate(BitRate kbps);
    void fillLoudness();
    LoudnessTarget chosenLoudness() const;
    void showLoudness(LoudnessTarget target);
    void showOption(QRadioButton* option, bool selected);
    void updateOutputFolderFrame();
    // Stores a value for a handler that has no error box of its own: a store that cannot be
    // written is reported once, not at every keystroke.
    template <typename Save> void save(Save save);

    OptionsControls m_controls;
    SettingsStore& m_settings;
    ChoiceSettings m_choices;
    Dialogs& m_dialogs;
    bool m_toldStoreUnwritable = false;
};
