#include "window/HoverFeedback.h"

#include "window/MainWindow.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <optional>

HoverFeedback::HoverFeedback(Form1& window) : QObject(&window), m_window(window) {}

void HoverFeedback::watch(const QList<QWidget*>& widgets, int pointer)
{
    for (QWidget* widget : widgets) {
        m_pointerOver.insert(widget, pointer);
        // Without tracking, Qt delivers no mouse moves while no button is held.
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
    }
}

namespace {

// Where the mouse is in the widget's own coordinates, for the events that move it there.
std::optional<QPoint> mousePosition(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        return static_cast<const QMouseEvent*>(event)->position().toPoint();
    case QEvent::Enter:
        return static_cast<const QEnterEvent*>(event)->position().toPoint();
    default:
        return std::nullopt;
    }
}

} // namespace

bool HoverFeedback::eventFilter(QObject* watched, QEvent* event)
{
    const std::optional<QPoint> position = mousePosition(event);
    if (!position)
        return false;
    // A move that a child ignored travels on to its parent; only the surface under the mouse
    // counts, not a frame whose child covers the spot.
    if (static_cast<QWidget*>(watched)->childAt(*position))
        return false;
    const int pointer = m_pointerOver.value(watched);
    if (!m_window.isBusy() && m_window.MousePointer() != pointer)
        m_window.setMousePointer(pointer);
    return false;
}
