#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A bit rate in kbit/s; empty: each source is encoded at its own rate.
using BitRate = std::optional<int>;

// The usual bit rate: chosen on a first start, and used when a source's own rate cannot be read.
inline constexpr int UsualKbps = 128;

// The fixed bit rates to choose from, from the highest down.
const QList<int>& FixedBitRates();

// The bit-rate entries to choose from: the input's own rate first, then the fixed rates from the
// highest down ("Same bit rate as input file", "320 kbps", ...).
const QStringList& BitRateEntries();

// The entry that names a bit rate.
QString BitRateEntry(BitRate kbps);

// The bit rate an entry names; nothing for a text that is none of the entries.
std::optional<BitRate> BitRateOfEntry(const QString& entry);
