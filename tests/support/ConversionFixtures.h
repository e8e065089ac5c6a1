#pragma once

// Small helpers shared by the conversion tests.

#include "support/TestEnvironment.h"

#include <QByteArray>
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

inline QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& content)
{
    QVERIFY2(WriteTestFile(path, content), qPrintable(path));
}
