#include "engine/loudness/TruePeakScan.h"

#include <algorithm>
#include <cmath>

namespace {

// A stretch's frames: about 0.1 s at 44.1 kHz.
constexpr qsizetype StretchFrames = 4096;
// Fed ahead of a stretch whose one before was not oversampled, so that the oversampling filter
// (12 frames of history) starts from the audio's own frames; its peaks are not counted.
constexpr qsizetype WarmUpFrames = 32;

} // namespace

TruePeakScan::TruePeakScan(int channels, unsigned long sampleRate)
    : m_state(ebur128_init(unsigned(channels), sampleRate, EBUR128_MODE_TRUE_PEAK)),
      m_channels(channels)
{}

TruePeakScan::~TruePeakScan()
{
    if (m_state)
        ebur128_destroy(&m_state);
}

void TruePeakScan::add(const float* samples, qsizetype frames)
{
    for (qsizetype at = 0; at < frames; at += StretchFrames)
        addStretch(samples + at * m_channels, std::min(StretchFrames, frames - at));
}

void TruePeakScan::addStretch(const float* samples, qsizetype frames)
{
    const qsizetype count = frames * m_channels;
    float peak = 0;
    for (qsizetype i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(samples[i]));
    const double lowest = m_samplePeak * std::pow(10.0, -AllowanceDb / 20);
    m_samplePeak = std::max(m_samplePeak, double(peak));
    // No peak lies below its samples, however the oversampling goes.
    m_truePeak = std::max(m_truePeak, double(peak));
    // A stretch just after one oversampled is fed too: the filter gives a frame's peaks a few
    // frames late, and those of the last frames before come with it.
    if (m_state && (peak >= lowest || m_lastFed)) {
        if (!m_lastFed && !m_tail.empty())
            ebur128_add_frames_float(m_state, m_tail.data(), m_tail.size() / size_t(m_channels));
        ebur128_add_frames_float(m_state, samples, size_t(frames));
        for (int channel = 0; channel < m_channels; ++channel) {
            double channelPeak = 0;
            if (ebur128_prev_true_peak(m_state, unsigned(channel), &channelPeak) == EBUR128_SUCCESS)
                m_truePeak = std::max(m_truePeak, channelPeak);
        }
        m_lastFed = peak >= lowest;
    } else {
        m_lastFed = false;
    }
    const qsizetype kept = std::min(frames, WarmUpFrames) * m_channels;
    m_tail.assign(samples + count - kept, samples + count);
}
