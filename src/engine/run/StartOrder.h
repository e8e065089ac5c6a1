#pragma once

#include <QList>
#include <QtGlobal>

class FileListModel;

// How much audio each of the first count entries holds, in ms: its length where the list knows
// it, else a guess from the file's size (at 128 kbps), 0 for a file that cannot be found.
QList<qint64> AudioWeightsMs(const FileListModel& list, int count);

// The rows in the order their files begin. With several jobs the longest files begin first, so
// that no long file is left running alone at the end (ties keep list order); one job keeps list
// order.
QList<int> StartOrder(const QList<qint64>& weightsMs, int jobs);
