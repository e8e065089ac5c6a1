/*
 * Tracks the audio converted against the whole run's audio and, at each finished file, measures
 * the time left from the time taken so far. fileDone blends that measurement into the shown
 * estimate, audioRemoved shrinks the total and the estimate together, and msLeft counts the
 * estimate down from the moment it was set. begin must come first, since it resets every field.
 */
#include "engine/run/TimeLeftEstimate.h"

#include "engine/platform/DurationText.h"

#include <algorithm>
#include <cmath>

namespace {

// How far each new measurement moves the shown estimate.
constexpr double Smoothing = 0.25;

} // namespace

void TimeLeftEstimate::begin(qint64 totalAudioMs, qint64 nowMs)
{
    *this = {};
    m_totalMs = std::max<qint64>(totalAudioMs, 0);
    m_startedAt = nowMs;
}

void TimeLeftEstimate::fileDone(qint64 audioMs, qint64 nowMs)
{
    m_doneMs = std::min(m_doneMs + std::max<qint64>(audioMs, 0), m_totalMs);
    if (m_doneMs <= 0)
        return;
    const double elapsed = double(std::max<qint64>(nowMs - m_startedAt, 0));
    // Time left at the pace so far: with 10 min of 60 converted in 2 min, (60 - 10) * 2 / 10 = 10
    // min.
    const double measured = double(m_totalMs - m_doneMs) * elapsed / double(m_doneMs);
    const std::optional<qint64> current = msLeft(nowMs);
    // The figure moves a quarter of the way from the counted-down value to the measurement: 8 min
    // shown and 12 measured gives 9.
    m_estimateMs = current ? std::llround(*current + Smoothing * (measured - *current))
                           : std::llround(measured);
    if (m_doneMs >= m_totalMs)
        m_estimateMs = 0;
    m_estimatedAt = nowMs;
}

void TimeLeftEstimate::audioRemoved(qint64 audioMs, qint64 nowMs)
{
    const qint64 leftBefore = m_totalMs - m_doneMs;
    const qint64 removed = std::clamp<qint64>(audioMs, 0, leftBefore);
    if (removed <= 0)
        return;
    m_totalMs -= removed;
    if (const std::optional<qint64> current = msLeft(nowMs)) {
        // Scaled by the share of the audio left that stays: 10 min shown, with 50 min left and 10
        // cut, gives 10 * 40 / 50 = 8 min.
        m_estimateMs =
            std::llround(double(*current) * double(leftBefore - removed) / double(leftBefore));
        m_estimatedAt = nowMs;
    }
}

int TimeLeftEstimate::percent() const
{
    return m_totalMs > 0 ? int(m_doneMs * 100 / m_totalMs) : 0;
}

std::optional<qint64> TimeLeftEstimate::msLeft(qint64 nowMs) const
{
    if (!m_estimateMs)
        return std::nullopt;
    // Counts down with the clock from when the estimate was set, never below zero.
    return std::max<qint64>(*m_estimateMs - (nowMs - m_estimatedAt), 0);
}

QString TimeLeftEstimate::text(qint64 nowMs) const
{
    QString text = QStringLiteral("%1 %").arg(percent());
    if (const std::optional<qint64> left = msLeft(nowMs))
        text += QStringLiteral(" · ") + TimeLeftText(*left);
    return text;
}
