#include "engine/choices/SettingsStore.h"

#include "engine/platform/RunTimeError.h"

#include <QLocale>
#include <cmath>
#include <limits>
#include <optional>

SettingsStore::SettingsStore()
{
    open();
    if (m_settings->status() != QSettings::NoError) {
        m_readProblem =
            QStringLiteral("Your saved choices cannot be read: the settings file \"%1\" is "
                           "damaged or cannot be opened. The program starts with its usual "
                           "choices.")
                .arg(m_settings->fileName());
    }
}

// The store reads its sections only when asked for them; all are read here, so that a damaged
// file shows in the status at once.
void SettingsStore::open()
{
    m_settings.emplace(QStringLiteral("Quillmere"), QStringLiteral("Brindlewave"));
    m_settings->allKeys();
}

QString SettingsStore::GetSetting(const QString& key, const QString& defaultValue) const
{
    return m_settings->value(key, defaultValue).toString();
}

void SettingsStore::SaveSetting(const QString& key, const QString& value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return;
    // The status keeps the first error met, perhaps one of reading the file. A second look at
    // the file shares the values not yet written, tries them again and tells whether that went
    // through; once it has, the store is opened afresh so that its status speaks of later writes.
    if (QSettings(m_settings->fileName(), QSettings::IniFormat).status() != QSettings::NoError) {
        throw RunTimeError(
            QStringLiteral(
                "Your choices cannot be saved: the settings file \"%1\" cannot be written.")
                .arg(m_settings->fileName()));
    }
    open();
}

namespace {

// A number written with "." or with the decimal separator of the user's number format.
std::optional<double> parseNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::system().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

[[noreturn]] void typeMismatch(const QString& text)
{
    throw RunTimeError(QStringLiteral("Type mismatch: \"%1\" is not a valid value").arg(text));
}

} // namespace

int ToWholeNumber(const QString& text)
{
    const std::optional<double> value = parseNumber(text);
    if (!value)
        typeMismatch(text);
    const double rounded = std::nearbyint(*value); // the default mode rounds halves to even
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
        throw RunTimeError(QStringLiteral("Overflow: \"%1\" is too large").arg(text));
    return int(rounded);
}

bool ToBoolean(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    const std::optional<double> value = parseNumber(trimmed);
    if (!value)
        typeMismatch(text);
    return *value != 0;
}

QString BooleanText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
