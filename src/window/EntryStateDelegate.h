#pragma once

#include "engine/list/FileListModel.h"

#include <QIcon>
#include <QStyledItemDelegate>

// The small picture of an entry's state, drawn here: a grey ring while it waits, a blue
// half-filled ring while it is converted, a green check mark once converted, a red cross when
// it failed. For an entry without a state, an empty picture of the same size.
QIcon EntryStateIcon(FileListModel::EntryState state);

// Draws each entry of the file list with the picture of its state beside its text. While any
// entry has a state, those without one keep an empty place, so that the texts stay aligned.
class EntryStateDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Public, so that the list's tests can see what an entry is drawn with.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
