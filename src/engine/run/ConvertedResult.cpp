#include "engine/run/ConvertedResult.h"

#include "engine/mp3/AudioLength.h"

#include <QFile>
#include <sys/stat.h>
#include <utility>

namespace {

std::pair<qint64, qint64> ModifiedAt(const struct stat& status)
{
    return {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

} // namespace

bool IsConvertedResult(const QString& source, const QString& result, int speedPercent)
{
    struct stat sourceStatus {};
    struct stat resultStatus {};
    if (speedPercent <= 0 || ::stat(QFile::encodeName(source).constData(), &sourceStatus) != 0 ||
        ::lstat(QFile::encodeName(result).constData(), &resultStatus) != 0)
        return false;
    const bool itself =
        sourceStatus.st_dev == resultStatus.st_dev && sourceStatus.st_ino == resultStatus.st_ino;
    if (itself || !S_ISREG(resultStatus.st_mode) ||
        ModifiedAt(resultStatus) <= ModifiedAt(sourceStatus))
        return false;
    // The same check that guards every result before it is put in place.
    const std::optional<AudioFrames> sourceFrames = ReadAudioFrames(source);
    const std::optional<AudioFrames> resultFrames = ReadAudioFrames(result);
    return sourceFrames && resultFrames &&
           !LengthMismatch(*resultFrames, *sourceFrames, speedPercent / 100.0);
}
