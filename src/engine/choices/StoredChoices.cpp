#include "engine/choices/StoredChoices.h"

#include "engine/choices/SettingsStore.h"
#include "engine/platform/RunTimeError.h"
#include "engine/platform/UserFolders.h"

namespace {

// The window's slider starts at 0 %, which a run then refuses with its own message.
constexpr int LowestStoredSpeed = 0;

// What read gives, or fallback when the stored text cannot be read as a value.
template <typename Value, typename Read> Value ReadOr(Value fallback, Read read)
{
    try {
        return read();
    } catch (const RunTimeError&) {
        return fallback;
    }
}

QString DesktopOrNothing()
{
    return ReadOr(QString(), [] { return DesktopFolder(); });
}

} // namespace

ConversionChoices StoredChoices(const SettingsStore& settings)
{
    auto stored = [&settings](const char* key, const QString& fallback) {
        return settings.GetSetting(QString::fromLatin1(key), fallback);
    };
    ConversionChoices choices;

    const int speed = ReadOr(choices.speedPercent, [&] {
        return ToWholeNumber(stored(SettingKey::Speed, QStringLiteral("100")));
    });
    if (speed >= LowestStoredSpeed && speed <= HighestSpeed)
        choices.speedPercent = speed;

    const QString defaultRate = QStringLiteral("128 kbps");
    QString rate = stored(SettingKey::Kbps, defaultRate);
    if (!BitRateEntries().contains(rate))
        rate = defaultRate;
    choices.kbpsIndex = int(BitRateEntries().indexOf(rate));
    choices.kbpsText = rate;

    // Like the window's option buttons: when both are stored as chosen, the second one is.
    const bool toFolder =
        ReadOr(true, [&] { return ToBoolean(stored(SettingKey::Option1, QStringLiteral("1"))); });
    choices.saveBesideSource =
        ReadOr(false, [&] { return ToBoolean(stored(SettingKey::Option2, QStringLiteral("0"))); });
    choices.saveToFolder = toFolder && !choices.saveBesideSource;
    choices.outputFolder = stored(SettingKey::OutputFolder, DesktopOrNothing());

    choices.keepPitch =
        ReadOr(false, [&] { return ToBoolean(stored("KeepPitch", QStringLiteral("False"))); });
    choices.keepFolders = ReadOr(
        false, [&] { return ToBoolean(stored(SettingKey::KeepFolders, QStringLiteral("False"))); });
    choices.skipConverted = ReadOr(false, [&] {
        return ToBoolean(stored(SettingKey::SkipConverted, QStringLiteral("False")));
    });
    choices.jobs = JobLimit(stored(SettingKey::Jobs, QString()));
    return choices;
}
