/*
 * Works out what the progress bar's caption and value become at a given tick of a wait. Nothing is
 * kept between ticks, so each frame follows from the tick alone.
 */
#include "window/run/ProgressCreep.h"

#include <cmath>

namespace {

constexpr int TicksBeforeWaitCaption = 50;
constexpr int TicksPerStep = 150;

} // namespace

int RoundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double rest = value - floor;
    if (rest > 0.5)
        return int(floor) + 1;
    if (rest < 0.5)
        return int(floor);
    // An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return std::fmod(floor, 2.0) == 0.0 ? int(floor) : int(floor) + 1;
}

QString WaitingCaption(int tick)
{
    return QStringLiteral("Please wait.. ") + QString::number(tick);
}

ProgressCreep::ProgressCreep(const QString& caption, int value, int count)
    : m_caption(caption), m_value(value), m_count(count)
{}

ProgressCreep::Frame ProgressCreep::at(int ticks) const
{
    Frame frame;
    const int waited = ticks - TicksBeforeWaitCaption;
    if (waited < 0)
        return frame;

    frame.caption = (m_caption.isEmpty() ? QString() : m_caption + QStringLiteral(", ")) +
                    WaitingCaption(waited);
    if (waited % TicksPerStep == 0 && m_count > 0) {
        // With 4 files and value 25: share is 25, step is RoundHalfEven(2.5) = 2, and limit is
        // RoundHalfEven(48) = 48. At waited 150 the value is 27, at 300 it is 29, and it never
        // passes 48.
        const double share = 100.0 / m_count;
        const int step = RoundHalfEven(share / 10);
        const int limit = RoundHalfEven(m_value + share - step);
        const double target = m_value + double(step) * waited / TicksPerStep;
        frame.value = target < limit ? target : double(limit);
    }
    return frame;
}

QString ProgressCreep::finalCaption() const
{
    return m_caption;
}
