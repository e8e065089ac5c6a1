#include "window/HoverFeedback.h"

#include "window/list/BusyState.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

HoverFeedback::HoverFeedback(QWidget& window, const BusyState& busy)
    : QObject(&window), m_window(window), m_busy(busy)
{
    connect(&busy, &BusyState::changed, this, [this](bool isBusy) {
        apply(isBusy ? WindowPointer::Hourglass : WindowPointer::Arrow);
    });
}

void HoverFeedback::watch(const QList<QWidget*>& widgets, WindowPointer pointer)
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
    show(m_pointerOver.value(watched));
    return false;
}

void HoverFeedback::setHandPicture(std::optional<QCursor> picture)
{
    m_handPicture = std::move(picture);
}

void HoverFeedback::show(WindowPointer pointer)
{
    if (!m_busy.isBusy() && m_pointer != pointer)
        apply(pointer);
}

void HoverFeedback::apply(WindowPointer pointer)
{
    m_pointer = pointer;
    switch (pointer) {
    case WindowPointer::Hourglass:
        m_window.setCursor(Qt::WaitCursor);
        break;
    case WindowPointer::Hand:
        m_window.setCursor(m_handPicture.value_or(QCursor(Qt::ArrowCursor)));
        break;
    case WindowPointer::Arrow:
        m_window.setCursor(Qt::ArrowCursor);
        break;
    }
}
