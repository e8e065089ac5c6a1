/*
 * Reads each choice from the SettingsStore as text and converts it with a rule that throws
 * RunTimeError on text it cannot take; ReadOr then keeps the fallback and the error's description,
 * so one bad key does not stop the rest from being read. StoredChoices::choices copies every value
 * as it is, fallbacks included, while StoredValue::taken throws again for one with a problem. Each
 * save writes a text under the same key its reader uses, through SettingsStore::SaveSetting.
 */
#include "engine/choices/StoredChoices.h"

#include "engine/choices/SettingsStore.h"
#include "engine/platform/RunTimeError.h"
#include "engine/platform/UserFolders.h"

namespace {

namespace Key {
// ToFolder and BesideSource are held under "Option1" and "Option2", the names SettingKey gives
// them too, so changing a string here leaves the values stored under the old name unread.
constexpr auto Speed = "Speed";
constexpr auto OutputFolder = "Output Folder";
constexpr auto Kbps = "kbps";
constexpr auto Format = "Format";
constexpr auto ToFolder = "Option1";
constexpr auto BesideSource = "Option2";
constexpr auto Jobs = "Jobs";
constexpr auto KeepPitch = "KeepPitch";
constexpr auto ShortenPauses = "ShortenPauses";
constexpr auto KeepFolders = "KeepFolders";
constexpr auto SkipConverted = "SkipConverted";
constexpr auto Loudness = "Loudness";
} // namespace Key

// What read gives, or fallback and the error's description when it throws RunTimeError.
template <typename Value, typename Read> StoredValue<Value> ReadOr(Value fallback, Read read)
{
    // Only RunTimeError is caught, so any other exception leaves ReadOr; a value that was read
    // carries an empty problem.
    try {
        return {read(), QString()};
    } catch (const RunTimeError& error) {
        return {fallback, error.description()};
    }
}

int SpeedChoice(const QString& text)
{
    // ToWholeNumber rounds first, so "150.5" is 150 and "0.4" is 0; 0 is kept as a choice, and a
    // run refuses it later through SpeedProblem.
    const int speed = ToWholeNumber(text);
    if (speed < SlowestSpeedChoice || speed > HighestSpeed) {
        throw RunTimeError(
            QStringLiteral("Invalid property value: the speed %1 is outside %2 to %3")
                .arg(speed)
                .arg(SlowestSpeedChoice)
                .arg(HighestSpeed));
    }
    return speed;
}

BitRate BitRateChoice(const QString& text)
{
    const std::optional<BitRate> kbps = BitRateOfEntry(text);
    if (!kbps) {
        throw RunTimeError(
            QStringLiteral("Invalid property value: \"%1\" is not a bit rate of the list")
                .arg(text));
    }
    return *kbps;
}

LoudnessTarget LoudnessChoice(const QString& text)
{
    const std::optional<LoudnessTarget> target = LoudnessOfText(text);
    if (!target) {
        throw RunTimeError(QStringLiteral("Invalid property value: the loudness \"%1\" is neither "
                                          "\"Unchanged\" nor a number from %2 to %3")
                               .arg(text)
                               .arg(QuietestTarget)
                               .arg(LoudestTarget));
    }
    return *target;
}

OutputFormat FormatChoice(const QString& text)
{
    const std::optional<OutputFormat> format = FormatOfEntry(text);
    if (!format) {
        throw RunTimeError(
            QStringLiteral("Invalid property value: \"%1\" is not a format of the list").arg(text));
    }
    return *format;
}

} // namespace

template <typename Value> Value StoredValue<Value>::taken() const
{
    // A stored text that could not be taken throws again here with the same description, for
    // callers that must not go on with the fallback.
    if (!problem.isEmpty())
        throw RunTimeError(problem);
    return value;
}

// taken is defined only in this file, so each Value it may be called with is instantiated here;
// any other would fail to link.
template struct StoredValue<int>;
template struct StoredValue<QString>;
template struct StoredValue<bool>;
template struct StoredValue<BitRate>;
template struct StoredValue<LoudnessTarget>;
template struct StoredValue<OutputFormat>;

ConversionChoices StoredChoices::choices() const
{
    ConversionChoices choices;
    choices.speedPercent = speed.value;
    choices.outputFolder = outputFolder.value;
    choices.keepPitch = keepPitch.value;
    choices.shortenPauses = shortenPauses.value;
    choices.kbps = kbps.value;
    choices.format = format.value;
    // SaveLocationOf lets besideSource win when both are true, and gives Nowhere when neither is.
    choices.saveLocation = SaveLocationOf(toFolder.value, besideSource.value);
    choices.keepFolders = keepFolders.value;
    choices.skipConverted = skipConverted.value;
    // JobLimit never throws, so jobs carries no problem and is copied as a plain number.
    choices.jobs = jobs;
    choices.loudness = loudness.value;
    return choices;
}

StoredChoices ChoiceSettings::read() const
{
    StoredChoices choices;
    choices.speed =
        ReadOr(100, [&] { return SpeedChoice(stored(Key::Speed, QStringLiteral("100"))); });
    // The desktop folder is the default; when it is unknown, a stored folder is still read.
    choices.outputFolder = ReadOr(stored(Key::OutputFolder, QString()),
                                  [&] { return stored(Key::OutputFolder, DesktopFolder()); });
    choices.keepPitch =
        ReadOr(false, [&] { return ToBoolean(stored(Key::KeepPitch, QStringLiteral("False"))); });
    choices.shortenPauses = ReadOr(
        false, [&] { return ToBoolean(stored(Key::ShortenPauses, QStringLiteral("False"))); });
    choices.kbps = ReadOr(BitRate(UsualKbps), [&] {
        return BitRateChoice(stored(Key::Kbps, BitRateEntry(UsualKbps)));
    });
    choices.format = ReadOr(OutputFormat::Mp3, [&] {
        return FormatChoice(stored(Key::Format, FormatEntry(OutputFormat::Mp3)));
    });
    // ToBoolean reads numbers, so the defaults "1" and "0" make an absent pair give ToFolder.
    choices.toFolder =
        ReadOr(true, [&] { return ToBoolean(stored(Key::ToFolder, QStringLiteral("1"))); });
    choices.besideSource =
        ReadOr(false, [&] { return ToBoolean(stored(Key::BesideSource, QStringLiteral("0"))); });
    choices.keepFolders =
        ReadOr(false, [&] { return ToBoolean(stored(Key::KeepFolders, QStringLiteral("False"))); });
    choices.skipConverted = ReadOr(
        false, [&] { return ToBoolean(stored(Key::SkipConverted, QStringLiteral("False"))); });
    // An absent key reads as the text for no target, which LoudnessChoice turns back into
    // unchanged.
    choices.loudness = ReadOr(LoudnessTarget(), [&] {
        return LoudnessChoice(stored(Key::Loudness, StoredLoudnessText(std::nullopt)));
    });
    choices.jobs = jobs();
    return choices;
}

int ChoiceSettings::jobs() const
{
    return JobLimit(stored(Key::Jobs, QString()));
}

void ChoiceSettings::saveSpeed(int percent)
{
    // Written as the decimal text that ToWholeNumber reads back.
    save(Key::Speed, QString::number(percent));
}

void ChoiceSettings::saveOutputFolder(const QString& folder)
{
    save(Key::OutputFolder, folder);
}

void ChoiceSettings::saveKeepPitch(bool keep)
{
    save(Key::KeepPitch, BooleanText(keep));
}

void ChoiceSettings::saveShortenPauses(bool shorten)
{
    save(Key::ShortenPauses, BooleanText(shorten));
}

void ChoiceSettings::saveKeepFolders(bool keep)
{
    save(Key::KeepFolders, BooleanText(keep));
}

void ChoiceSettings::saveSkipConverted(bool skip)
{
    save(Key::SkipConverted, BooleanText(skip));
}

void ChoiceSettings::saveBitRate(BitRate kbps)
{
    save(Key::Kbps, BitRateEntry(kbps));
}

void ChoiceSettings::saveFormat(OutputFormat format)
{
    save(Key::Format, FormatEntry(format));
}

// The two option keys are always written as a pair.
void ChoiceSettings::saveSaveOptions(bool toFolder, bool besideSource)
{
    // Each save writes out at once; when the first throws, BesideSource keeps its old stored
    // value.
    save(Key::ToFolder, BooleanText(toFolder));
    save(Key::BesideSource, BooleanText(besideSource));
}

void ChoiceSettings::saveLoudness(LoudnessTarget target)
{
    save(Key::Loudness, StoredLoudnessText(target));
}

QString ChoiceSettings::stored(const char* key, const QString& fallback) const
{
    // Keys are Latin-1 literals turned into QString on each call.
    return m_store.GetSetting(QString::fromLatin1(key), fallback);
}

void ChoiceSettings::save(const char* key, const QString& value)
{
    m_store.SaveSetting(QString::fromLatin1(key), value);
}
