/*
 * Isolates the settings a test reads and writes, and finds files the build left behind.
 * IsolatedSettings points XDG_CONFIG_HOME and QSettings' user-scope path at folders inside its own
 * temporary directory. It also writes a user-dirs file there that names its desktop folder. Its
 * destructor restores the earlier XDG_CONFIG_HOME. store and fillWithGarbage act on the same
 * settings file that settingsFile names. BuildTree walks upward from the program folder to a CMake
 * cache, and CMakeCacheValue reads one entry of it.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

// The earlier value is captured here, before the body overwrites the variable, so the destructor
// can write it back.
IsolatedSettings::IsolatedSettings() : m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
{
    // Both folders must exist before the user-dirs file is written into the configuration folder.
    QDir().mkpath(configFolder());
    QDir().mkpath(desktopFolder());
    qputenv("XDG_CONFIG_HOME", configFolder().toLocal8Bit());
    // QSettings reads the configuration folder once per process; point it here explicitly.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configFolder());
    // The desktop folder is named in the user's folder list, as the desktop's own tools write it.
    QFile userDirs(configFolder() + QStringLiteral("/user-dirs.dirs"));
    if (userDirs.open(QIODevice::WriteOnly))
        userDirs.write("XDG_DESKTOP_DIR=\"" + desktopFolder().toLocal8Bit() + "\"\n");
}

IsolatedSettings::~IsolatedSettings()
{
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
}

QString IsolatedSettings::settingsFile() const
{
    return configFolder() + QStringLiteral("/Quillmere/Brindlewave.conf");
}

void IsolatedSettings::store(const QString& key, const QString& value)
{
    // The same names as the path in settingsFile, so the value lands in that file; sync writes it
    // out before a test reads the file directly.
    QSettings settings(QStringLiteral("Quillmere"), QStringLiteral("Brindlewave"));
    settings.setValue(key, value);
    settings.sync();
}

bool IsolatedSettings::fillWithGarbage() const
{
    QByteArray garbage;
    // 4096 bytes computed from the index alone, so every run writes the same content.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 131 + 7) ^ (i >> 3)));
    return WriteTestFile(settingsFile(), garbage);
}

QString BuiltProgramFolder()
{
    return QString::fromLocal8Bit(qgetenv("BRINDLEWAVE_PROGRAM_DIR"));
}

bool WriteTestFile(const QString& path, const QByteArray& content)
{
    // The parent folder is created first; if that fails, the open below fails and false is
    // returned.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QString BuildTree()
{
    // The root itself is never checked. An empty program folder makes QDir start at the current
    // folder.
    for (QDir dir(BuiltProgramFolder()); !dir.isRoot(); dir.cdUp()) {
        if (dir.exists(QStringLiteral("CMakeCache.txt")))
            return dir.path();
    }
    return {};
}

QString CMakeCacheValue(const QString& tree, const QString& name)
{
    QFile cache(tree + QStringLiteral("/CMakeCache.txt"));
    if (!cache.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Cache lines have the form NAME:TYPE=value. The name is escaped so that its characters match
    // literally, and MultilineOption lets ^ and $ anchor at each line. Example: the line
    // CMAKE_COMMAND:INTERNAL=/usr/bin/cmake gives /usr/bin/cmake.
    const QRegularExpression entry(QLatin1Char('^') + QRegularExpression::escape(name) +
                                       QStringLiteral(":[A-Z]+=(.*)$"),
                                   QRegularExpression::MultilineOption);
    // With no matching line, captured(1) is an empty string, the same as an unreadable cache.
    return entry.match(QString::fromUtf8(cache.readAll())).captured(1);
}
