/*
 * Writes the tools carried as Qt resources into a private temporary folder, keeping any copy
 * already there whose bytes match, then checks that the folder can run programs. Several runs can
 * share the folder. Each run holds a shared flock on tools.lock while it uses the tools. At the
 * end, it removes the files of rows marked removedAfterRun only when it can take that lock
 * exclusively, that is, when no other run holds it. Rows without a width are always deployed; of
 * the FFmpeg rows, only the one matching the processor width is.
 */
#include "engine/tools/ToolDeployment.h"

#include "engine/platform/FileOperations.h"
#include "engine/platform/PrivateTempFolder.h"
#include "engine/platform/ReplaceFile.h"
#include "engine/platform/RunTimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString SoxName = QStringLiteral("sox");
const QString FfmpegName = QStringLiteral("ffmpeg");

// A resource that cannot be opened throws, naming the row's id and file name.
QByteArray payloadOf(const ToolRow& row)
{
    QFile resource(row.payload);
    if (!resource.open(QIODevice::ReadOnly))
        throw RunTimeError(
            QStringLiteral("The program carries no tool %1 (%2)").arg(row.id).arg(row.fileName));
    return resource.readAll();
}

// A file already in place is used only when it is a plain runnable file with exactly the content.
bool holdsExactly(const QString& path, const QByteArray& content)
{
    const QFileInfo info(path);
    // The size is compared before any reading, so a file of another length is never read. A link
    // is refused even when its target holds the content.
    if (info.isSymLink() || !info.isFile() || !info.isExecutable() || info.size() != content.size())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == content;
}

void writeRunnable(const QByteArray& content, const QString& path)
{
    // The content goes to a uniquely named file in the same folder, and path is replaced only
    // after all of it is written and flushed.
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    const auto fail = [&](const QString& why) {
        throw RunTimeError(QStringLiteral("Cannot write \"%1\": %2").arg(path, why));
    };
    if (!temporary.open())
        fail(temporary.errorString());
    if (temporary.write(content) != content.size() || !temporary.flush())
        fail(temporary.errorString());
    // Read, write and execute for the owner alone.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ExeOwner);
    temporary.close();
    const QString error = ReplaceFile(temporary.fileName(), path);
    if (!error.isEmpty())
        fail(error);
    // Turned off only after the replacement succeeds: on any throw above, the temporary file is
    // removed by its destructor.
    temporary.setAutoRemove(false);
}

} // namespace

const QList<ToolRow>& ToolTable()
{
    static const QList<ToolRow> table = {
        {101, SoxName, QStringLiteral(":/tools/sox"), true, {}},
        {102, QStringLiteral("libmad.so.0"), {}, true, {}},
        {103, QStringLiteral("libmp3lame.so.0"), {}, true, {}},
        {104, QStringLiteral("libpthread.so.0"), {}, true, {}},
        {105, QStringLiteral("libz.so.1"), {}, true, {}},
        {111, FfmpegName, QStringLiteral(":/tools/ffmpeg"), false, QStringLiteral("32")},
        {112, FfmpegName, QStringLiteral(":/tools/ffmpeg"), false, QStringLiteral("64")},
    };
    return table;
}

QList<ToolRow> RowsToDeploy(const QString& processorWidth)
{
    // Any width other than "64" counts as 32, for example an empty or unknown answer.
    const QString width =
        processorWidth == QLatin1String("64") ? processorWidth : QStringLiteral("32");
    QList<ToolRow> rows;
    for (const ToolRow& row : ToolTable()) {
        if (row.width.isEmpty() || row.width == width)
            rows.append(row);
    }
    return rows;
}

void DeployTool(const ToolRow& row, const QString& folder)
{
    // Rows without a payload are never written here.
    if (row.payload.isEmpty())
        return;
    const QByteArray content = payloadOf(row);
    const QString path = QDir(folder).filePath(row.fileName);
    if (!holdsExactly(path, content))
        writeRunnable(content, path);
}

ToolLease::ToolLease(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("tools.lock"));
    // O_NOFOLLOW refuses a link at the lock's path. O_CLOEXEC keeps the descriptor out of started
    // tools, which would otherwise hold this run's lock for as long as they live.
    m_descriptor = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_descriptor < 0)
        throw RunTimeError(
            QStringLiteral("Cannot open \"%1\": %2").arg(path, qt_error_string(errno)));
    // Waits only while another run removes its tools.
    while (::flock(m_descriptor, LOCK_SH) != 0 && errno == EINTR) {
    }
}

ToolLease::~ToolLease()
{
    ::close(m_descriptor);
}

bool ToolLease::isOnlyOne()
{
    // Non-blocking, it fails at once while any other run still holds its shared lock.
    return ::flock(m_descriptor, LOCK_EX | LOCK_NB) == 0;
}

DeployedTools DeployTools()
{
    DeployedTools tools;
    tools.folder = PrivateTempFolder();
    // The lease is taken before writing, so another run's cleanup, which needs the exclusive lock,
    // cannot remove tools while this run sets them up or uses them.
    tools.lease = std::make_shared<ToolLease>(tools.folder);
    for (const ToolRow& row : RowsToDeploy(GetProcessorAddressWidth()))
        DeployTool(row, tools.folder);
    RequireProgramsCanRun(tools.folder);

    const QDir folder(tools.folder);
    tools.sox = folder.filePath(SoxName);
    tools.ffmpeg = folder.filePath(FfmpegName);
    return tools;
}

void RemoveToolsAfterRun(DeployedTools& tools)
{
    // With no lease, nothing is removed, so a second call does nothing.
    if (tools.lease && tools.lease->isOnlyOne()) {
        for (const ToolRow& row : ToolTable()) {
            if (row.removedAfterRun && !row.payload.isEmpty())
                KillFile(QDir(tools.folder).filePath(row.fileName));
        }
    }
    // The descriptor, and with it this run's lock, closes once no other copy of the lease remains.
    tools.lease.reset();
}
