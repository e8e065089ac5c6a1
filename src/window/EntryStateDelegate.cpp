/*
 * Draws the state pictures of file-list entries and hands them to the list's delegate. DrawnState
 * paints one state on a transparent square, and DrawnIcon gathers six sizes of it into an icon.
 * EntryStateIcon builds every state's icon once and returns it by index. The delegate sets that
 * icon as the decoration of each entry whenever the model reports states.
 */
#include "window/EntryStateDelegate.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

using EntryState = FileListModel::EntryState;

// Drawn on a square of `size` pixels with a margin of about an eighth.
QPixmap DrawnState(EntryState state, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // For size 16: margin 2, pen about 1.78 (16/9 beats the 1.5 floor), box 12 pixels wide.
    const qreal margin = size / 8.0;
    const qreal pen = qMax(1.5, size / 9.0);
    const QRectF box(margin, margin, size - 2 * margin, size - 2 * margin);
    // The ring is inset by half the pen, so the stroke stays inside the box.
    const QRectF ring = box.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    switch (state) {
    case EntryState::None:
        break;
    case EntryState::Waiting:
        painter.setPen(QPen(QColor(0x80, 0x80, 0x80), pen));
        painter.drawEllipse(ring);
        break;
    case EntryState::Converting: {
        const QColor blue(0x1e, 0x64, 0xc8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(blue);
        // The left half, as the bar fills from the left.
        painter.drawPie(ring, 90 * 16, 180 * 16);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(blue, pen));
        painter.drawEllipse(ring);
        break;
    }
    case EntryState::Converted:
    case EntryState::AlreadyConverted: {
        QPainterPath tick;
        // The points are fractions of the box, so the check mark scales with each size.
        tick.moveTo(box.left() + box.width() * 0.08, box.top() + box.height() * 0.55);
        tick.lineTo(box.left() + box.width() * 0.38, box.top() + box.height() * 0.85);
        tick.lineTo(box.left() + box.width() * 0.95, box.top() + box.height() * 0.18);
        painter.setPen(
            QPen(QColor(0x1e, 0x96, 0x32), pen * 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(tick);
        break;
    }
    case EntryState::Failed: {
        const QRectF cross = box.adjusted(box.width() * 0.1, box.height() * 0.1, -box.width() * 0.1,
                                          -box.height() * 0.1);
        painter.setPen(QPen(QColor(0xd2, 0x28, 0x28), pen * 1.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
        break;
    }
    }
    return pixmap;
}

QIcon DrawnIcon(EntryState state)
{
    QIcon icon;
    for (const int size : {16, 20, 24, 32, 48, 64})
        icon.addPixmap(DrawnState(state, size));
    return icon;
}

} // namespace

QIcon EntryStateIcon(EntryState state)
{
    static const QIcon icons[] = {
        DrawnIcon(EntryState::None),       DrawnIcon(EntryState::Waiting),
        DrawnIcon(EntryState::Converting), DrawnIcon(EntryState::Converted),
        DrawnIcon(EntryState::Failed),     DrawnIcon(EntryState::AlreadyConverted)};
    // Indexing by the enum's value relies on the states being numbered in this array's order; the
    // icons are drawn once, on first use.
    return icons[int(state)];
}

void EntryStateDelegate::initStyleOption(QStyleOptionViewItem* option,
                                         const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* model = qobject_cast<const FileListModel*>(index.model());
    // Without states the entry keeps its plain look, with no space kept for a picture.
    if (!model || !model->hasStates())
        return;
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->icon = EntryStateIcon(EntryState(index.data(FileListModel::StateRole).toInt()));
}
