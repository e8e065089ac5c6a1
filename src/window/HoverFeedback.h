#pragma once

#include <QHash>
#include <QObject>

class Form1;
class QWidget;

// The pointer follows the mouse: over a push button the window pointer becomes the hand,
// over the window's own surface, its frames and the output-folder box the arrow. While the
// window is busy (hourglass) the pointer is left alone. Other controls leave it unchanged.
class HoverFeedback : public QObject {
    Q_OBJECT
public:
    explicit HoverFeedback(Form1& window);

    // The mouse moving over each of these widgets sets the window pointer to pointer.
    void watch(const QList<QWidget*>& widgets, int pointer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Form1& m_window;
    QHash<const QObject*, int> m_pointerOver;
};
