#pragma once

#include <QString>
#include <QTemporaryDir>

// Points the settings store and the desktop folder at a fresh temporary folder, so that
// tests never touch the user's own settings. Lives for one test function.
class IsolatedSettings {
public:
    IsolatedSettings();
    ~IsolatedSettings();

    QString configFolder() const { return m_root.path() + QStringLiteral("/config"); }
    QString desktopFolder() const { return m_root.path() + QStringLiteral("/Desktop"); }
    QString settingsFile() const;

    // Writes a value straight into the store, as a user editing it by hand would.
    void store(const QString& key, const QString& value);

    // Replaces the store with bytes that are no settings file.
    bool fillWithGarbage() const;

private:
    QTemporaryDir m_root;
    QByteArray m_oldConfig;
};

// Writes a test file, creating its folder as needed; false when it cannot be written.
bool WriteTestFile(const QString& path, const QByteArray& content = "data");

// The folder the build puts the program's own files in (cursors, samples).
QString BuiltProgramFolder();

// The build tree holding the program folder: the nearest folder upwards with a CMake cache.
QString BuildTree();

// A value of the build tree's CMake cache (CMAKE_COMMAND, CMAKE_PROJECT_VERSION...); empty when
// the cache has no such entry.
QString CMakeCacheValue(const QString& tree, const QString& name);
