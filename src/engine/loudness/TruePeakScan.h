#pragma once

#include <QtGlobal>
#include <ebur128.h>
#include <vector>

// The true peak of audio fed in pieces (ITU-R BS.1770, four times oversampled by libebur128),
// oversampling only the stretches whose highest sample comes within Allowance of the highest so
// far: the peaks between the samples lie no more than that above them in all but contrived audio
// (a full-scale tone at a quarter of the sample rate reaches 3 dB between its samples), so no
// other stretch can hold the true peak. Speech, whose loudest moments are few, is scanned for a
// fraction of what oversampling all of it costs.
class TruePeakScan {
public:
    static constexpr double AllowanceDb = 3;

    TruePeakScan(int channels, unsigned long sampleRate);
    ~TruePeakScan();
    TruePeakScan(const TruePeakScan&) = delete;
    TruePeakScan& operator=(const TruePeakScan&) = delete;

    void add(const float* samples, qsizetype frames);

    // Linear, 1 at full scale; 0 before any sound.
    double truePeak() const { return m_truePeak; }

private:
    void addStretch(const float* samples, qsizetype frames);

    ebur128_state* m_state = nullptr;
    int m_channels = 1;
    double m_samplePeak = 0;
    double m_truePeak = 0;
    bool m_lastFed = false;    // whether the stretch before was oversampled
    std::vector<float> m_tail; // the last frames of the stretch before
};
