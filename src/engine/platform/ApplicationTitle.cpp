/*
 * Keeps one title for the whole process that callers can replace, and derives a short title from a
 * product name.
 */
#include "engine/platform/ApplicationTitle.h"

namespace {

QString& title()
{
    // Set on the first call; SetApplicationTitle replaces it.
    static QString value = QStringLiteral("Brindlewave");
    return value;
}

} // namespace

QString ApplicationTitle()
{
    return title();
}

void SetApplicationTitle(const QString& text)
{
    title() = text;
}

QString ApplicationTitleFor(const QString& productName)
{
    // For example, "Sound Book Maker Deluxe" loses "Deluxe" once and stops there, because it is
    // then short enough.
    constexpr qsizetype maxLength = 40;
    QString s = productName;
    if (!s.contains(QLatin1Char(' ')))
        return s.left(maxLength);
    do {
        const qsizetype blank = s.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            return s.left(maxLength);
        s.truncate(blank);
    } while (s.size() > maxLength);
    return s;
}
