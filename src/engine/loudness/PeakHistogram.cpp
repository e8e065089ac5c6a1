/*
 * Builds the histogram block by block: add() sums each block's energy and sample peak, endBlock()
 * files that energy under the higher of its peak and the previous block's peak, and
 * limiterLossBound() reads the bins back as a worst-case loss. beginFile() must come before add(),
 * since it sets the channel count and the block length; endFile() flushes a partial block.
 */
#include "engine/loudness/PeakHistogram.h"

#include <algorithm>
#include <cmath>

void PeakHistogram::beginFile(int channels, int sampleRate)
{
    endFile();
    m_channels = std::max(channels, 1);
    // At 44100 Hz a block is 4410 frames; a rate below 10 still gets blocks of one frame.
    m_blockFrames = std::max(sampleRate / 10, 1);
    m_previousPeak = 0;
}

void PeakHistogram::add(const float* samples, qsizetype frames)
{
    for (qsizetype frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < m_channels; ++channel) {
            const float sample = samples[frame * m_channels + channel];
            m_blockEnergy += double(sample) * double(sample);
            m_blockPeak = std::max(m_blockPeak, std::abs(sample));
        }
        if (++m_inBlock == m_blockFrames)
            endBlock();
    }
}

void PeakHistogram::endFile()
{
    if (m_inBlock > 0)
        endBlock();
}

void PeakHistogram::add(const PeakHistogram& other)
{
    for (std::size_t bin = 0; bin < m_energy.size(); ++bin)
        m_energy[bin] += other.m_energy[bin];
}

void PeakHistogram::endBlock()
{
    const float peak = std::max(m_blockPeak, m_previousPeak);
    const double peakDb = 20 * std::log10(std::max(double(peak), 1e-10));
    // Filed under the bin's upper edge, so that the bound never falls short.
    const int bin =
        int(std::ceil((std::clamp(peakDb, LowestDb, HighestDb) - LowestDb) * BinsPerDb));
    m_energy[std::size_t(bin)] += m_blockEnergy;
    m_previousPeak = m_blockPeak;
    m_blockPeak = 0;
    m_blockEnergy = 0;
    m_inBlock = 0;
}

double PeakHistogram::limiterLossBound(double thresholdDb) const
{
    double total = 0;
    double kept = 0;
    for (int bin = 0; bin < Bins; ++bin) {
        const double peakDb = LowestDb + bin / BinsPerDb;
        total += m_energy[std::size_t(bin)];
        kept +=
            m_energy[std::size_t(bin)] * std::pow(10.0, -std::max(0.0, peakDb - thresholdDb) / 10);
    }
    // With no energy, the bound is 0 dB instead of a division by zero.
    if (total <= 0 || kept <= 0)
        return 0;
    return 10 * std::log10(total / kept);
}
