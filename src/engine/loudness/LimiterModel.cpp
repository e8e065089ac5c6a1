/*
 * Predicts the loudness lost to an instant-attack, fixed-release limiter. It runs one pass that
 * files each frame's BS.1770-weighted energy in a histogram keyed by the limiter's level.
 * beginFile sets the channel count, release and weighting for a file, and add then feeds its
 * interleaved float frames. limiterLossDb later scales the energy of every bin above a threshold
 * and compares the result to the total.
 */
#include "engine/loudness/LimiterModel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// The bit pattern of 2^-12. Positive floats order like their bits, so bits above this, shifted
// down, count 0.05 dB steps.
constexpr std::uint32_t LowestLevelBits = std::bit_cast<std::uint32_t>(1.0f / 4096);

} // namespace

LimiterModel::Weighting::Weighting(double sampleRate)
{
    // The shelf and the high-pass of BS.1770's weighting, by the bilinear transform at any rate.
    const double shelfK = std::tan(std::numbers::pi * 1681.974450955533 / sampleRate);
    const double shelfQ = 0.7071752369554196;
    const double high = std::pow(10.0, 3.999843853973347 / 20);
    const double band = std::pow(high, 0.4996667741545416);
    const double shelfA0 = 1 + shelfK / shelfQ + shelfK * shelfK;
    m_shelf.b0 = (high + band * shelfK / shelfQ + shelfK * shelfK) / shelfA0;
    m_shelf.b1 = 2 * (shelfK * shelfK - high) / shelfA0;
    m_shelf.b2 = (high - band * shelfK / shelfQ + shelfK * shelfK) / shelfA0;
    m_shelf.a1 = 2 * (shelfK * shelfK - 1) / shelfA0;
    m_shelf.a2 = (1 - shelfK / shelfQ + shelfK * shelfK) / shelfA0;

    const double passK = std::tan(std::numbers::pi * 38.13547087602444 / sampleRate);
    const double passQ = 0.5003270373238773;
    const double passA0 = 1 + passK / passQ + passK * passK;
    m_highPass.b0 = 1 / passA0;
    m_highPass.b1 = -2 / passA0;
    m_highPass.b2 = 1 / passA0;
    m_highPass.a1 = 2 * (passK * passK - 1) / passA0;
    m_highPass.a2 = (1 - passK / passQ + passK * passK) / passA0;
}

// Transposed direct form II. A default Section has b0 = 1 and passes samples through unchanged.
inline double LimiterModel::Weighting::Section::filter(double sample)
{
    const double out = b0 * sample + z1;
    z1 = b1 * sample - a1 * out + z2;
    z2 = b2 * sample - a2 * out;
    return out;
}

inline double LimiterModel::Weighting::filter(double sample)
{
    return m_highPass.filter(m_shelf.filter(sample));
}

inline int LimiterModel::binOf(float level)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(level);
    // Zero, negative, NaN and levels at or below 2^-12 all go to bin 0.
    if (!(level > 0) || bits <= LowestLevelBits)
        return 0;
    // Levels above 2^3 fall into the top bin, 1919 of 1920.
    return std::min(int((bits - LowestLevelBits) >> BinShift), Bins - 1);
}

double LimiterModel::levelOf(int bin)
{
    // The middle of the bin.
    const std::uint32_t bits =
        LowestLevelBits + (std::uint32_t(bin) << BinShift) + (std::uint32_t(1) << (BinShift - 1));
    return std::bit_cast<float>(bits);
}

void LimiterModel::beginFile(int channels, int sampleRate, const SpeedChange& speed)
{
    // Only one or two interleaved channels are modelled; this picks the addFrames instantiation.
    m_channels = std::clamp(channels, 1, 2);
    // The conversion plays the source's frames this much faster.
    const double played = sampleRate * std::max(speed.percent, 1) / 100.0;
    // The per-frame share of the way back down. At 44100 played frames a second it is 1 -
    // exp(-1/4410), about 0.000227.
    m_release = float(1 - std::exp(-1 / (played * ReleaseSeconds)));
    // Each file's level starts from silence.
    m_level = 0;
    // The weighting hears the frequencies the speed change shifts the audio to.
    m_weighting.fill(Weighting(speed.keepPitch ? sampleRate : played));
}

void LimiterModel::add(const float* samples, qsizetype frames)
{
    if (m_channels == 1)
        addFrames<1>(samples, frames);
    else
        addFrames<2>(samples, frames);
}

template <int Channels> void LimiterModel::addFrames(const float* samples, qsizetype frames)
{
    // In locals the filters' state and the level stay in registers, where the bins written each
    // frame might otherwise be them.
    std::array<Weighting, Channels> weighting;
    std::copy_n(m_weighting.cbegin(), Channels, weighting.begin());
    float level = m_level;
    double total = 0;
    for (qsizetype frame = 0; frame < frames; ++frame) {
        const float* sample = samples + frame * Channels;
        float peak = 0;
        double energy = 0;
        for (int channel = 0; channel < Channels; ++channel) {
            // The limiter follows the loudest channel, while energy sums over all of them.
            peak = std::max(peak, std::abs(sample[channel]));
            const double weighted = weighting[std::size_t(channel)].filter(sample[channel]);
            energy += weighted * weighted;
        }
        // The level of SoX's compand: up at once, down by the release's share of the way.
        level = peak > level ? peak : level + (peak - level) * m_release;
        // Energy is filed under the level after this frame's update.
        m_energy[std::size_t(binOf(level))] += energy;
        total += energy;
    }
    std::copy_n(weighting.cbegin(), Channels, m_weighting.begin());
    m_level = level;
    m_totalEnergy += total;
}

double LimiterModel::limiterLossDb(double thresholdDb) const
{
    const double threshold = std::pow(10.0, thresholdDb / 20);
    double kept = 0;
    for (int bin = 0; bin < Bins; ++bin) {
        const double level = levelOf(bin);
        const double energy = m_energy[std::size_t(bin)];
        // A frame above the threshold has its amplitude scaled by threshold/level, so its energy
        // falls by the square. At twice the threshold it keeps a quarter, which is 6 dB.
        kept += level > threshold ? energy * (threshold / level) * (threshold / level) : energy;
    }
    // With no audio or nothing kept, no loss is told.
    if (m_totalEnergy <= 0 || kept <= 0)
        return 0;
    return std::max(0.0, 10 * std::log10(m_totalEnergy / kept));
}
