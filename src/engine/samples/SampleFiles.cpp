#include "engine/samples/SampleFiles.h"

#include "engine/choices/SettingsStore.h"
#include "engine/list/FileListModel.h"
#include "engine/platform/FileTests.h"
#include "engine/platform/FolderListing.h"
#include "engine/platform/Paths.h"

#include <QStringList>

namespace {

QByteArray shiftByKey(const QByteArray& text, const QByteArray& key, int direction)
{
    Q_ASSERT(!key.isEmpty());
    QByteArray result(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        int value = quint8(text[i]) + direction * quint8(key[i % key.size()]);
        if (value > 255)
            value -= 255;
        else if (value < 1)
            value += 255;
        result[i] = char(value);
    }
    return result;
}

} // namespace

QString SampleFiles::Folder(const QString& programFolder)
{
    return JoinPath(programFolder, QStringLiteral("Samples")) + NativeSeparator();
}

QByteArray ScrambleText(const QByteArray& text, const QByteArray& key)
{
    return shiftByKey(text, key, +1);
}

QByteArray UnscrambleText(const QByteArray& text, const QByteArray& key)
{
    return shiftByKey(text, key, -1);
}

void RecordSampleFiles(SettingsStore& settings, const QString& programFolder)
{
    const QString folder = SampleFiles::Folder(programFolder);
    QStringList paths;
    try {
        for (const QString& name : GetFilesInFolder(folder, QStringLiteral("*.*")))
            paths.append(folder + name);
    } catch (const FolderListingError& error) {
        // Without a samples folder there is nothing to record; any other failure is reported.
        if (error.number() != FolderListingError::PathNotFound)
            throw;
    }
    const QByteArray text = paths.join(SampleFiles::Separator).toUtf8();
    // The scrambled bytes are stored as a text of code points 1..255, which reads back byte for
    // byte.
    settings.SaveSetting(SettingKey::Snapshot,
                         QString::fromLatin1(ScrambleText(text, SampleFiles::Key)));
}

void LoadSampleFiles(FileListModel& list, SettingsStore& settings)
{
    // A missing key reads as "False", which unscrambles to a text that names no file.
    const QString stored = settings.GetSetting(SettingKey::Snapshot, BooleanText(false));
    const QString text = QString::fromUtf8(UnscrambleText(stored.toLatin1(), SampleFiles::Key));
    const QStringList paths = text.isEmpty() ? QStringList() : text.split(SampleFiles::Separator);
    for (const QString& path : paths) {
        if (FileExists(path) && !list.contains(path))
            list.append(path);
    }
}
