/*
 * Keeps the options panel's controls and the settings store in step. The constructor wires each
 * control's signal to a handler, and each handler writes that one choice through save(), which
 * reports the first failed write and stays silent after it. restore() runs at start-up and fills
 * the lists before showing stored values in them; each value it sets fires the same handler a
 * user's change would. current() gathers the choices from the controls, plus the stored job count,
 * when a conversion needs them.
 */
#include "window/OptionsPanel.h"

#include "dialogs/ErrorBox.h"
#include "engine/choices/SettingsStore.h"
#include "engine/platform/ApplicationTitle.h"
#include "engine/platform/Paths.h"
#include "engine/platform/RunTimeError.h"
#include "window/list/FolderPicking.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

OptionsPanel::OptionsPanel(const OptionsControls& controls, SettingsStore& settings,
                           Dialogs& dialogs, QObject* parent)
    : QObject(parent), m_controls(controls), m_settings(settings), m_choices(settings),
      m_dialogs(dialogs)
{
    // speedChanged reads the slider again rather than taking the signal's value, so the released
    // signal below can share the same handler.
    connect(m_controls.speedSlider, &QSlider::valueChanged, this, &OptionsPanel::speedChanged);
    // Letting go of the thumb where it was pressed changes no value, yet it stores and captions
    // the speed as a change does.
    connect(m_controls.speedSlider, &QSlider::sliderReleased, this, &OptionsPanel::speedChanged);
    connect(m_controls.keepPitchBox, &QCheckBox::toggled, this, &OptionsPanel::keepPitchToggled);
    connect(m_controls.shortenPausesBox, &QCheckBox::toggled, this,
            &OptionsPanel::shortenPausesToggled);
    connect(m_controls.keepFoldersBox, &QCheckBox::toggled, this,
            &OptionsPanel::keepFoldersToggled);
    connect(m_controls.skipConvertedBox, &QCheckBox::toggled, this,
            &OptionsPanel::skipConvertedToggled);
    // An index of -1 appears when an entry is cleared, for example when showBitRate finds no entry
    // for a stored rate; skipping it leaves the stored value as it was instead of overwriting it.
    connect(m_controls.bitRateBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            bitRateChosen();
    });
    connect(m_controls.loudnessBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            loudnessChosen();
    });
    connect(m_controls.formatBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            formatChosen();
    });
    // Selecting either option, by a click or by start-up, stores both.
    for (QRadioButton* option : {m_controls.toFolderOption, m_controls.besideSourceOption}) {
        // toggled fires on both buttons when the choice moves, once off and once on; reacting only
        // to "on" stores the pair once per switch.
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                saveOptionChosen();
        });
    }
    connect(m_controls.outputFolderEdit, &QLineEdit::textChanged, this,
            &OptionsPanel::outputFolderEdited);
    connect(m_controls.browseButton, &QPushButton::clicked, this,
            &OptionsPanel::browseForOutputFolder);
}

ConversionChoices OptionsPanel::current() const
{
    ConversionChoices choices;
    // Everything is read from the controls, so a value the store failed to save is still used for
    // this run.
    choices.speedPercent = m_controls.speedSlider->value();
    choices.keepPitch = m_controls.keepPitchBox->isChecked();
    choices.shortenPauses = m_controls.shortenPausesBox->isChecked();
    choices.kbps = chosenBitRate();
    // A format box with nothing chosen (-1) is read as index 0, the same format as its first
    // entry.
    choices.format = OutputFormat(std::max(0, m_controls.formatBox->currentIndex()));
    choices.saveLocation = SaveLocationOf(m_controls.toFolderOption->isChecked(),
                                          m_controls.besideSourceOption->isChecked());
    choices.outputFolder = m_controls.outputFolderEdit->text();
    choices.keepFolders = m_controls.keepFoldersBox->isChecked();
    choices.skipConverted = m_controls.skipConvertedBox->isChecked();
    // The job count has no control here and comes from the store.
    choices.jobs = m_choices.jobs();
    choices.loudness = chosenLoudness();
    return choices;
}

void OptionsPanel::restore(GuardedRoutine& routine)
{
    // The store is read once; each taken() below is its own step, so one unreadable value does not
    // stop the rest.
    const StoredChoices stored = m_choices.read();
    routine.step(134, [&] { m_controls.speedSlider->setValue(stored.speed.taken()); });
    routine.step(136, [&] { m_controls.outputFolderEdit->setText(stored.outputFolder.taken()); });
    // The lists must be filled before showBitRate and the format index run, or those lookups would
    // find no entries.
    routine.step(138, [&] {
        fillBitRates();
        fillFormats();
    });
    routine.step(140, [&] { m_controls.keepPitchBox->setChecked(stored.keepPitch.taken()); });
    routine.step(146,
                 [&] { m_controls.shortenPausesBox->setChecked(stored.shortenPauses.taken()); });
    routine.step(142, [&] { m_controls.keepFoldersBox->setChecked(stored.keepFolders.taken()); });
    routine.step(144,
                 [&] { m_controls.skipConvertedBox->setChecked(stored.skipConverted.taken()); });
    routine.step(176, [&] { showBitRate(stored.kbps.taken()); });
    // Filling goes before showLoudness, which searches the entries by text.
    routine.step(177, [&] { fillLoudness(); });
    routine.step(177, [&] { showLoudness(stored.loudness.taken()); });
    routine.step(177, [&] { m_controls.formatBox->setCurrentIndex(int(stored.format.taken())); });
    // Both buttons are set in turn so a stored "neither" can be shown; see showOption.
    routine.step(178, [&] { showOption(m_controls.toFolderOption, stored.toFolder.taken()); });
    routine.step(180,
                 [&] { showOption(m_controls.besideSourceOption, stored.besideSource.taken()); });
    // The step's label is chosen from the option state the two steps above left behind.
    routine.step(m_controls.toFolderOption->isChecked() ? 182 : 184,
                 [&] { updateOutputFolderFrame(); });
}

void OptionsPanel::fillBitRates()
{
    // Filling must not choose an entry: start-up shows the remembered one afterwards.
    const QSignalBlocker blocker(m_controls.bitRateBox);
    m_controls.bitRateBox->addItems(BitRateEntries());
    // Clearing the choice also keeps a later showBitRate from being a no-op when it picks index 0.
    m_controls.bitRateBox->setCurrentIndex(-1);
}

// With no entry chosen (a stored format that cannot be read), results are MP3s.
void OptionsPanel::fillFormats()
{
    const QSignalBlocker blocker(m_controls.formatBox);
    m_controls.formatBox->addItems(FormatEntries());
    m_controls.formatBox->setCurrentIndex(-1);
}

BitRate OptionsPanel::chosenBitRate() const
{
    // With no entry chosen, each source keeps its own rate.
    const int entry = m_controls.bitRateBox->currentIndex();
    // Entry 0 and no entry both mean "keep the source's rate"; entry 3, for example, maps to
    // FixedBitRates().at(2).
    return entry > 0 ? BitRate(FixedBitRates().at(entry - 1)) : BitRate();
}

void OptionsPanel::showBitRate(BitRate kbps)
{
    // A rate with no entry gives index -1, which clears the box; the constructor's guard then
    // stores nothing.
    m_controls.bitRateBox->setCurrentIndex(int(BitRateEntries().indexOf(BitRateEntry(kbps))));
}

void OptionsPanel::fillLoudness()
{
    const QSignalBlocker blocker(m_controls.loudnessBox);
    m_controls.loudnessBox->addItems(LoudnessEntries());
    // Unlike the other lists, loudness starts on its first entry; chosenLoudness goes by text, not
    // index, so entries added later still resolve.
    m_controls.loudnessBox->setCurrentIndex(0);
}

LoudnessTarget OptionsPanel::chosenLoudness() const
{
    return LoudnessOfEntry(m_controls.loudnessBox->currentText());
}

// A stored target that no entry names (written by hand) gets an entry of its own.
void OptionsPanel::showLoudness(LoudnessTarget target)
{
    QComboBox* box = m_controls.loudnessBox;
    const QString entry = LoudnessEntry(target);
    // After addItem the second findText finds the new last entry, so the choice always lands on a
    // matching entry.
    if (box->findText(entry) < 0)
        box->addItem(entry);
    box->setCurrentIndex(box->findText(entry));
}

void OptionsPanel::showOption(QRadioButton* option, bool selected)
{
    if (selected) {
        // Checking an auto-exclusive button unchecks its partner, which fires that partner's
        // toggled signal with "off".
        option->setChecked(true);
        return;
    }
    // Exclusive option buttons refuse to clear the checked one; a hand-edited store may
    // ask for both to be off.
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
}

void OptionsPanel::updateOutputFolderFrame()
{
    // The folder box, browse button and keep-folders box are only usable while results go to a
    // chosen folder.
    m_controls.outputFolderFrame->setEnabled(m_controls.toFolderOption->isChecked());
}

void OptionsPanel::reportUnreadableStore()
{
    // An empty problem text means the store was read without trouble.
    if (!m_settings.readProblem().isEmpty())
        m_dialogs.message(ApplicationTitle(), m_settings.readProblem(), Dialogs::Icon::Warning);
}

void OptionsPanel::speedChanged()
{
    // The value is taken before saving, so a failed save that shows a dialog cannot change what is
    // stored.
    const int percent = m_controls.speedSlider->value();
    save([&] { m_choices.saveSpeed(percent); });
    m_controls.speedFrame->setTitle(
        QStringLiteral("Speed (%1%)").arg(m_controls.speedSlider->value()));
}

void OptionsPanel::keepPitchToggled()
{
    save([&] { m_choices.saveKeepPitch(m_controls.keepPitchBox->isChecked()); });
}

void OptionsPanel::shortenPausesToggled()
{
    save([&] { m_choices.saveShortenPauses(m_controls.shortenPausesBox->isChecked()); });
}

void OptionsPanel::keepFoldersToggled()
{
    save([&] { m_choices.saveKeepFolders(m_controls.keepFoldersBox->isChecked()); });
}

void OptionsPanel::skipConvertedToggled()
{
    save([&] { m_choices.saveSkipConverted(m_controls.skipConvertedBox->isChecked()); });
}

void OptionsPanel::bitRateChosen()
{
    save([&] { m_choices.saveBitRate(chosenBitRate()); });
}

void OptionsPanel::loudnessChosen()
{
    save([&] { m_choices.saveLoudness(chosenLoudness()); });
}

void OptionsPanel::formatChosen()
{
    // No clamp is needed here: the constructor's guard never calls this with -1.
    const auto format = OutputFormat(m_controls.formatBox->currentIndex());
    save([&] { m_choices.saveFormat(format); });
}

void OptionsPanel::saveOptionChosen()
{
    save([&] {
        m_choices.saveSaveOptions(m_controls.toFolderOption->isChecked(),
                                  m_controls.besideSourceOption->isChecked());
    });
    // The frame follows the option even when saving failed.
    updateOutputFolderFrame();
}

void OptionsPanel::outputFolderEdited()
{
    save([&] { m_choices.saveOutputFolder(m_controls.outputFolderEdit->text()); });
}

void OptionsPanel::browseForOutputFolder()
{
    // Each step below is reported under this place and its own label if it throws.
    GuardedRoutine routine(m_dialogs, ReportingPlace::ChooseOutputFolder);
    QString start;
    QString folder;
    routine.step(100, [&] { start = m_settings.GetSetting(SettingKey::LastFolderDot, QString()); });
    routine.step(102, [&] {
        folder = BrowseForFolder(m_dialogs, QStringLiteral("Please select folder:"), start);
    });
    // An empty result means the picker was cancelled, or the step failed; nothing is stored and
    // the edit keeps its text.
    if (folder.isEmpty())
        return;
    routine.step(104, [&] { m_settings.SaveSetting(SettingKey::LastFolderDot, folder); });
    // A trailing separator is added once; setText fires outputFolderEdited, which stores the new
    // folder as typed text would.
    if (!folder.endsWith(NativeSeparator()))
        routine.step(106,
                     [&] { m_controls.outputFolderEdit->setText(folder + NativeSeparator()); });
    else
        routine.step(108, [&] { m_controls.outputFolderEdit->setText(folder); });
}

// Only RunTimeError is caught; the flag is never reset, so after the first failed write every
// later failure in this panel goes unreported.
template <typename Save> void OptionsPanel::save(Save save)
{
    try {
        save();
    } catch (const RunTimeError& error) {
        if (m_toldStoreUnwritable)
            return;
        m_toldStoreUnwritable = true;
        m_dialogs.message(ApplicationTitle(), error.description(), Dialogs::Icon::Warning);
    }
}
