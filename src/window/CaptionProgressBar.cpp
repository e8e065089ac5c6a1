#include "window/CaptionProgressBar.h"

#include <algorithm>
#include <cmath>

namespace {

// What the bar says while nothing runs.
QString IdleCaption()
{
    return QStringLiteral("Progress Bar");
}

} // namespace

CaptionProgressBar::CaptionProgressBar(QWidget* parent)
    : QProgressBar(parent), m_caption(IdleCaption())
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    setAccessibleName(m_caption);
}

void CaptionProgressBar::setExactValue(double value)
{
    m_exactValue = value;
    const double shown = std::isfinite(value) ? std::clamp(std::round(value), 0.0, 100.0) : 0.0;
    setValue(int(shown));
}

void CaptionProgressBar::setCaption(const QString& caption)
{
    m_caption = caption.isEmpty() ? IdleCaption() : caption;
    // Screen readers announce the caption, which is drawn rather than held by a label.
    setAccessibleName(m_caption);
    update();
}
