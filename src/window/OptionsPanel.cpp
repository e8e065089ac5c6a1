#include "window/OptionsPanel.h"

#include "engine/choices/SettingsStore.h"
#include "engine/platform/ApplicationTitle.h"
#include "engine/platform/ErrorReport.h"
#include "engine/platform/FolderListing.h"
#include "engine/platform/Paths.h"
#include "engine/platform/RunTimeError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

OptionsPanel::OptionsPanel(const OptionsControls& controls, SettingsStore& settings,
                           Dialogs& dialogs, QObject* parent)
    : QObject(parent), m_controls(controls), m_settings(settings), m_dialogs(dialogs)
{
    connect(m_controls.slider1, &QSlider::valueChanged, this, &OptionsPanel::Slider1_Change);
    connect(m_controls.slider1, &QSlider::sliderReleased, this, &OptionsPanel::Slider1_Click);
    connect(m_controls.check1, &QCheckBox::toggled, this, &OptionsPanel::Check1_Click);
    connect(m_controls.check2, &QCheckBox::toggled, this, &OptionsPanel::Check2_Click);
    connect(m_controls.check3, &QCheckBox::toggled, this, &OptionsPanel::Check3_Click);
    connect(m_controls.combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            Combo1_Click();
    });
    connect(m_controls.option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option1_Click();
    });
    connect(m_controls.option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option2_Click();
    });
    connect(m_controls.text1, &QLineEdit::textChanged, this, &OptionsPanel::Text1_Change);
    connect(m_controls.pushButton7, &QPushButton::clicked, this, &OptionsPanel::PushButton7_Click);
}

ConversionChoices OptionsPanel::current() const
{
    ConversionChoices choices;
    choices.speedPercent = m_controls.slider1->value();
    choices.keepPitch = m_controls.check1->isChecked();
    choices.kbpsIndex = m_controls.combo1->currentIndex();
    choices.kbpsText = m_controls.combo1->currentText();
    choices.saveToFolder = m_controls.option1->isChecked();
    choices.saveBesideSource = m_controls.option2->isChecked();
    choices.outputFolder = m_controls.text1->text();
    choices.keepFolders = m_controls.check2->isChecked();
    choices.skipConverted = m_controls.check3->isChecked();
    return choices;
}

void OptionsPanel::assignSpeed(int percent)
{
    QSlider* slider = m_controls.slider1;
    if (percent < slider->minimum() || percent > slider->maximum()) {
        throw RunTimeError(
            QStringLiteral("Invalid property value: the speed %1 is outside %2 to %3")
                .arg(percent)
                .arg(slider->minimum())
                .arg(slider->maximum()));
    }
    slider->setValue(percent);
}

void OptionsPanel::assignOutputFolder(const QString& folder)
{
    m_controls.text1->setText(folder);
}

void OptionsPanel::assignKeepPitch(bool keep)
{
    m_controls.check1->setChecked(keep);
}

void OptionsPanel::assignKeepFolders(bool keep)
{
    m_controls.check2->setChecked(keep);
}

void OptionsPanel::assignSkipConverted(bool skip)
{
    m_controls.check3->setChecked(skip);
}

void OptionsPanel::fillBitRates()
{
    // Filling must not choose an entry: start-up assigns the remembered one afterwards.
    const QSignalBlocker blocker(m_controls.combo1);
    m_controls.combo1->addItems(BitRateEntries());
    m_controls.combo1->setCurrentIndex(-1);
}

void OptionsPanel::assignBitRate(const QString& entry)
{
    const int index = m_controls.combo1->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        throw RunTimeError(
            QStringLiteral("Invalid property value: \"%1\" is not a bit rate of the list")
                .arg(entry));
    m_controls.combo1->setCurrentIndex(index);
}

void OptionsPanel::assignOption(QRadioButton* option, bool selected)
{
    if (selected) {
        option->setChecked(true);
        return;
    }
    // Exclusive option buttons refuse to clear the checked one; a hand-edited store may
    // ask for both to be off.
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
}

void OptionsPanel::updateFrame1()
{
    m_controls.frame1->setEnabled(m_controls.option1->isChecked());
}

void OptionsPanel::reportUnreadableStore()
{
    if (!m_settings.readProblem().isEmpty())
        m_dialogs.message(ApplicationTitle(), m_settings.readProblem(), Dialogs::Icon::Warning);
}

void OptionsPanel::Slider1_Change()
{
    const int value = m_controls.slider1->value();
    save(SettingKey::Speed, QString::number(value));
    m_controls.frame2->setTitle(QStringLiteral("Speed (%1%)").arg(m_controls.slider1->value()));
}

// Letting go of the thumb where it was pressed changes no value, yet it stores and captions
// the speed as a change does.
void OptionsPanel::Slider1_Click()
{
    Slider1_Change();
}

void OptionsPanel::Check1_Click()
{
    save(SettingKey::KeepPitch, BooleanText(m_controls.check1->isChecked()));
}

void OptionsPanel::Check2_Click()
{
    save(SettingKey::KeepFolders, BooleanText(m_controls.check2->isChecked()));
}

void OptionsPanel::Check3_Click()
{
    save(SettingKey::SkipConverted, BooleanText(m_controls.check3->isChecked()));
}

void OptionsPanel::Combo1_Click()
{
    save(SettingKey::Kbps, m_controls.combo1->currentText());
}

void OptionsPanel::Option1_Click()
{
    save(SettingKey::Option1, BooleanText(m_controls.option1->isChecked()));
    save(SettingKey::Option2, BooleanText(m_controls.option2->isChecked()));
    updateFrame1();
}

void OptionsPanel::Option2_Click()
{
    Option1_Click();
}

void OptionsPanel::Text1_Change()
{
    save(SettingKey::OutputFolder, m_controls.text1->text());
}

void OptionsPanel::PushButton7_Click()
{
    GuardedRoutine routine(m_dialogs, QStringLiteral("Form1"), QStringLiteral("PushButton7_Click"));
    QString start;
    QString folder;
    routine.step(100, [&] { start = m_settings.GetSetting(SettingKey::LastFolderDot, QString()); });
    routine.step(102, [&] {
        folder = BrowseForFolder(m_dialogs, QStringLiteral("Please select folder:"), start);
    });
    if (folder.isEmpty())
        return;
    routine.step(104, [&] { m_settings.SaveSetting(SettingKey::LastFolderDot, folder); });
    if (!folder.endsWith(NativeSeparator()))
        routine.step(106, [&] { m_controls.text1->setText(folder + NativeSeparator()); });
    else
        routine.step(108, [&] { m_controls.text1->setText(folder); });
}

void OptionsPanel::save(const char* key, const QString& value)
{
    try {
        m_settings.SaveSetting(QString::fromLatin1(key), value);
    } catch (const RunTimeError& error) {
        if (m_toldStoreUnwritable)
            return;
        m_toldStoreUnwritable = true;
        m_dialogs.message(ApplicationTitle(), error.description(), Dialogs::Icon::Warning);
    }
}
