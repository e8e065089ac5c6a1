#include "engine/tools/KeptBitrate.h"

#include "engine/formats/BitRates.h"

namespace {

// The list's rate nearest kbps at or below it; the lowest when kbps is lower still.
int listRateAtOrBelow(int kbps)
{
    // The list runs from the highest rate down.
    for (const int listed : FixedBitRates()) {
        if (listed <= kbps)
            return listed;
    }
    return FixedBitRates().constLast();
}

} // namespace

std::optional<int> KeptKbps(const SourceRateFacts& facts)
{
    if (facts.readDirectly)
        return facts.ownKbps && *facts.ownKbps >= 8 && *facts.ownKbps <= 320 ? facts.ownKbps
                                                                             : std::nullopt;
    if (facts.lossless)
        return FixedBitRates().constFirst();
    return facts.ownKbps ? std::optional(listRateAtOrBelow(*facts.ownKbps)) : std::nullopt;
}
