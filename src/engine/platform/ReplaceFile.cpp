#include "engine/platform/ReplaceFile.h"

#include <QFile>
#include <cerrno>
#include <cstdio>

QString ReplaceFile(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return qt_error_string(errno);
    return {};
}
