/*
 * Decides where each converted file is written. OutputPathFor builds the wanted path from the
 * choices. OutputPlanner::place keeps that path, or moves to a numbered name when the path belongs
 * to another source. The planner remembers which source wrote each output during the run, so later
 * placements can tell a file's own earlier result from another source's. Paths are compared by the
 * platform's case rule unless another is given.
 */
#include "conversion/OutputPath.h"

#include <optional>

namespace {

const QString Mp3 = QStringLiteral(".mp3");

} // namespace

Qt::CaseSensitivity NativePathCase()
{
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

// When both options are set, the chosen folder wins.
QString OutputPathFor(const QString& source, const ConversionChoices& choices,
                      const QString& previous, QChar separator)
{
    const QString base = RemoveExtension(GetFileNamePart(source, separator));
    QString output = previous;
    if (choices.saveToFolder)
        output = choices.outputFolder + separator + base + Mp3;
    else if (choices.saveBesideSource)
        output = GetFolderPart(source, separator) + separator + base + Mp3;
    return CollapseBackslashes(output, separator);
}

QString FreeNumberedPath(const QString& path, const std::function<bool(const QString&)>& taken,
                         QChar separator)
{
    const QString folder = GetFolderPart(path, separator);
    const QString base = RemoveExtension(GetFileNamePart(path, separator));
    // Counts up from 1 with no upper bound and ends only when taken answers false: for a.mp3 with
    // a1.mp3 taken, the answer is a2.mp3.
    for (int k = 1;; ++k) {
        const QString candidate = folder + base + QString::number(k) + Mp3;
        if (!taken(candidate))
            return candidate;
    }
}

OutputPlanner::OutputPlanner(Predicate isListed, Predicate exists, Qt::CaseSensitivity sensitivity,
                             QChar separator)
    : m_isListed(std::move(isListed)), m_exists(std::move(exists)), m_sensitivity(sensitivity),
      m_separator(separator)
{}

QString OutputPlanner::place(const QString& source, const QString& wanted) const
{
    // Converting in place: a source whose wanted path is itself keeps that path.
    if (same(wanted, source))
        return wanted;
    const auto writtenFor = [&](const QString& path) -> std::optional<QString> {
        const auto writer = m_sourceOfOutput.constFind(key(path));
        return writer == m_sourceOfOutput.cend() ? std::nullopt : std::optional(*writer);
    };
    // A path is owned by another when a different source wrote it in this run, or when it is any
    // source of the list.
    const auto ownedByAnother = [&](const QString& path) {
        const std::optional<QString> writer = writtenFor(path);
        return (writer && !same(*writer, source)) || m_isListed(path);
    };
    if (!ownedByAnother(wanted))
        return wanted;
    return FreeNumberedPath(
        wanted,
        [&](const QString& path) {
            // The source's own earlier result may be replaced; anything else there is kept.
            const std::optional<QString> writer = writtenFor(path);
            // A candidate is refused when it is the source itself, when it is owned by another, or
            // when it is an existing file other than this source's own result. Unlike the wanted
            // path, a numbered name never replaces a file from before the run.
            return same(path, source) || ownedByAnother(path) ||
                   (m_exists(path) && !(writer && same(*writer, source)));
        },
        m_separator);
}

void OutputPlanner::recordWritten(const QString& source, const QString& output)
{
    // A later write to the same path replaces the earlier entry.
    m_sourceOfOutput.insert(key(output), source);
}

QString OutputPlanner::key(const QString& path) const
{
    // Keys are case-folded when comparison ignores case, so A.MP3 and a.mp3 share one entry.
    return m_sensitivity == Qt::CaseSensitive ? path : path.toCaseFolded();
}

bool OutputPlanner::same(const QString& a, const QString& b) const
{
    return a.compare(b, m_sensitivity) == 0;
}
