#pragma once

#include <QtGlobal>
#include <array>

// The audio's energy by the peak level around it, 100 ms at a time, in constant memory: enough to
// tell, for a limiter at any threshold, the most loudness it can take away. A limiter lowers the
// audio only where a peak passes its threshold, and only until its release lets go again; the
// energy of each block is therefore filed under the highest peak of the block and the one before.
class PeakHistogram {
public:
    // A file of this many channels at sampleRate begins; the last block of the one before counts.
    void beginFile(int channels, int sampleRate);
    void add(const float* samples, qsizetype frames);
    void endFile();
    // Another's files count with these.
    void add(const PeakHistogram& other);

    // At most how many dB (LU) of loudness a limiter holding the samples at thresholdDb (dBFS)
    // can take away: each block lowered by as much as its peak passes the threshold.
    double limiterLossBound(double thresholdDb) const;

private:
    static constexpr double LowestDb = -70; // quieter blocks hardly count in the loudness
    static constexpr double HighestDb = 12; // decoded audio can pass full scale
    static constexpr double BinsPerDb = 4;
    static constexpr int Bins = int((HighestDb - LowestDb) * BinsPerDb) + 1;

    void endBlock();

    std::array<double, Bins> m_energy{};
    int m_channels = 0;
    qsizetype m_blockFrames = 0;
    qsizetype m_inBlock = 0;
    double m_blockEnergy = 0;
    float m_blockPeak = 0;
    float m_previousPeak = 0;
};
