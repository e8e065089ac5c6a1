/*
 * Turns bit rates into the texts a list offers and back: entry 0 stands for the input's own rate,
 * and each later entry is one of FixedBitRates in the same order, shifted by one.
 */
#include "engine/formats/BitRates.h"

const QList<int>& FixedBitRates()
{
    static const QList<int> rates = {320, 256, 224, 192, 160, 144, 128, 112, 96,
                                     80,  64,  56,  48,  40,  32,  24,  16,  8};
    return rates;
}

const QStringList& BitRateEntries()
{
    static const QStringList entries = [] {
        // The empty BitRate goes first, so an entry's index is one more than its place in
        // FixedBitRates.
        QStringList all = {BitRateEntry(std::nullopt)};
        for (const int kbps : FixedBitRates())
            all.append(BitRateEntry(kbps));
        return all;
    }();
    return entries;
}

QString BitRateEntry(BitRate kbps)
{
    return kbps ? QString::number(*kbps) + QStringLiteral(" kbps")
                : QStringLiteral("Same bit rate as input file");
}

std::optional<BitRate> BitRateOfEntry(const QString& entry)
{
    const qsizetype index = BitRateEntries().indexOf(entry);
    if (index < 0)
        return std::nullopt;
    // "320 kbps" sits at index 1 and gives FixedBitRates().at(0) = 320. Index 0 gives an empty
    // BitRate, the input's own rate, which is distinct from the outer nothing that means the text
    // was not found.
    return index == 0 ? BitRate() : BitRate(FixedBitRates().at(index - 1));
}
