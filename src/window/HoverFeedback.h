#pragma once

#include <QCursor>
#include <QHash>
#include <QObject>
#include <optional>

class BusyState;
class QWidget;

// The shapes the window pointer takes.
enum class WindowPointer { Arrow, Hourglass, Hand };

// The window pointer: the hourglass while the window is busy. Otherwise it follows the mouse:
// over a push button the hand, over the window's own surface, its frames and the output-folder
// box the arrow; other controls leave it unchanged. When the window stops being busy the arrow
// comes back.
class HoverFeedback : public QObject {
    Q_OBJECT
public:
    HoverFeedback(QWidget& window, const BusyState& busy);

    // The mouse moving over each of these widgets shows pointer.
    void watch(const QList<QWidget*>& widgets, WindowPointer pointer);
    // The hand's picture; without one the hand looks like the arrow.
    void setHandPicture(std::optional<QCursor> picture);

    WindowPointer pointer() const { return m_pointer; }
    // Shows pointer, unless the window is busy: the hourglass stays.
    void show(WindowPointer pointer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(WindowPointer pointer);

    QWidget& m_window;
    const BusyState& m_busy;
    WindowPointer m_pointer = WindowPointer::Arrow;
    std::optional<QCursor> m_handPicture;
    QHash<const QObject*, WindowPointer> m_pointerOver;
};
