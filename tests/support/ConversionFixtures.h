#pragma once

// Small helpers shared by the conversion tests.

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

// Points TEMP at a folder for the life of the object.
class TempVariable {
public:
    explicit TempVariable(const QString& folder)
        : m_wasSet(qEnvironmentVariableIsSet("TEMP")), m_old(qgetenv("TEMP"))
    {
        qputenv("TEMP", QFile::encodeName(folder));
    }
    ~TempVariable()
    {
        if (m_wasSet)
            qputenv("TEMP", m_old);
        else
            qunsetenv("TEMP");
    }
    TempVariable(const TempVariable&) = delete;
    TempVariable& operator=(const TempVariable&) = delete;

private:
    bool m_wasSet = false;
    QByteArray m_old;
};

// Makes folder the working folder for the life of the object, so that a tool writing to a
// relative name (a wrong argument) writes there and never into the checkout.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& folder) : m_old(QDir::currentPath())
    {
        QVERIFY(QDir::setCurrent(folder));
    }
    ~WorkingFolder() { QDir::setCurrent(m_old); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    QString m_old;
};

inline QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& content)
{
    QVERIFY2(WriteTestFile(path, content), qPrintable(path));
}
