/*
 * Weighs each row by its audio and orders the rows to begin longest first when several jobs run.
 */
#include "engine/run/StartOrder.h"

#include "engine/list/FileListModel.h"

#include <QFileInfo>
#include <algorithm>
#include <numeric>

namespace {

// Bytes per ms of a 128 kbps MP3.
constexpr qint64 GuessBytesPerMs = 128 / 8;

} // namespace

QList<qint64> AudioWeightsMs(const FileListModel& list, int count)
{
    QList<qint64> weights;
    weights.reserve(count);
    for (int row = 0; row < count; ++row) {
        const std::optional<qint64> ms = list.length(row);
        // 128 kbps is 16 bytes per ms, so a 16000000-byte file weighs 1000000 ms.
        weights.append(ms ? *ms : QFileInfo(list.text(row)).size() / GuessBytesPerMs);
    }
    return weights;
}

QList<int> StartOrder(const QList<qint64>& weightsMs, int jobs)
{
    QList<int> rows(weightsMs.size());
    std::iota(rows.begin(), rows.end(), 0);
    if (jobs > 1)
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int a, int b) { return weightsMs[a] > weightsMs[b]; });
    return rows;
}
