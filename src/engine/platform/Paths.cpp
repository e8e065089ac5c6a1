/*
 * Splits and joins path texts by a separator the caller passes; JoinPath relies on
 * CollapseBackslashes to merge the doubled separator it may create, which in turn leaves
 * everything after a leading run to collapsePairs.
 */
#include "engine/platform/Paths.h"

QString GetFolderPart(const QString& path, QChar separator)
{
    const qsizetype last = path.lastIndexOf(separator);
    // "a/b/c" with '/': last is 3, giving "a/b/".
    return last < 0 ? QString() : path.left(last + 1);
}

QString GetFileNamePart(const QString& path, QChar separator)
{
    // With no separator lastIndexOf gives -1, so mid(0) is the whole text.
    return path.mid(path.lastIndexOf(separator) + 1);
}

QString RemoveExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // ".profile" has its dot at 0 and stays whole; "a.b.c" gives "a.b".
    return dot >= 1 ? name.left(dot) : name;
}

namespace {

QString collapsePairs(QStringView text, QChar separator)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        result.append(text[i]);
        // Only the second unit of a pair is skipped: "a///b" gives "a//b".
        if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator)
            ++i;
    }
    return result;
}

} // namespace

QString CollapseBackslashes(const QString& path, QChar separator)
{
    if (!path.startsWith(separator))
        return collapsePairs(path, separator);

    qsizetype start = 0;
    while (start < path.size() && path[start] == separator)
        ++start;
    const QString lead =
        separator == QLatin1Char('\\') ? QString(2, separator) : QString(separator);
    // "\\\\\\srv\\\\x" gives "\\\\" plus "srv\\x"; with '/' the lead is "/".
    return lead + collapsePairs(QStringView(path).mid(start), separator);
}

QString JoinPath(const QString& folder, const QString& name, QChar separator)
{
    return CollapseBackslashes(folder + separator + name, separator);
}
