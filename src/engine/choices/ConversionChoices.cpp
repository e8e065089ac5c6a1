#include "engine/choices/ConversionChoices.h"

#include <QRegularExpression>
#include <QThread>
#include <algorithm>

int JobLimit(const QString& storedJobs)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^\\s*[0-9]{1,2}\\s*$"));
    if (wholeNumber.match(storedJobs).hasMatch()) {
        const int jobs = storedJobs.trimmed().toInt();
        if (jobs >= 1 && jobs <= 64)
            return jobs;
    }
    return std::max(1, QThread::idealThreadCount());
}

const QStringList& BitRateEntries()
{
    static const QStringList entries = {
        QStringLiteral("Same bit rate as input file"),
        QStringLiteral("320 kbps"),
        QStringLiteral("256 kbps"),
        QStringLiteral("224 kbps"),
        QStringLiteral("192 kbps"),
        QStringLiteral("160 kbps"),
        QStringLiteral("144 kbps"),
        QStringLiteral("128 kbps"),
        QStringLiteral("112 kbps"),
        QStringLiteral("96 kbps"),
        QStringLiteral("80 kbps"),
        QStringLiteral("64 kbps"),
        QStringLiteral("56 kbps"),
        QStringLiteral("48 kbps"),
        QStringLiteral("40 kbps"),
        QStringLiteral("32 kbps"),
        QStringLiteral("24 kbps"),
        QStringLiteral("16 kbps"),
        QStringLiteral("8 kbps"),
    };
    return entries;
}
