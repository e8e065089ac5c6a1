/*
 * Keeps the program's choices as text in a QSettings store and reads that text as numbers and
 * truth values. SaveSetting writes each value to disk at once. It throws RunTimeError when the
 * store reports a failure, as ToWholeNumber and ToBoolean do on text they cannot read.
 */
#include "platform/SettingsStore.h"

#include "platform/RunTimeError.h"

#include <QLocale>
#include <cmath>
#include <limits>
#include <optional>

SettingsStore::SettingsStore()
    : m_settings(QStringLiteral("Quillmere"), QStringLiteral("Brindlewave"))
{}

QString SettingsStore::GetSetting(const QString& key, const QString& defaultValue) const
{
    return m_settings.value(key, defaultValue).toString();
}

void SettingsStore::SaveSetting(const QString& key, const QString& value)
{
    m_settings.setValue(key, value);
    // sync() writes at once, so status() reports on this write rather than a later one.
    m_settings.sync();
    if (m_settings.status() != QSettings::NoError) {
        throw RunTimeError(
            QStringLiteral(
                "Your choices cannot be saved: the settings file \"%1\" cannot be written.")
                .arg(m_settings.fileName()));
    }
}

namespace {

// A number written with "." or with the decimal separator of the user's number format.
std::optional<double> parseNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The C locale is tried first, so "2.5" reads as two and a half even where the user's
    // separator is a comma.
    double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::system().toDouble(trimmed, &ok);
    // Infinities and NaN count as mismatches.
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
    // The range is checked on the double before the cast, which would be undefined out of range;
    // "3000000000" throws. Rounding gives "2.5" as 2 and "3.5" as 4.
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
    // Any nonzero number is true: "0" is false, "-1" and "0.5" are true.
    return *value != 0;
}

QString BooleanText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
