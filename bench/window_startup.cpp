// Measures how long the window takes from program start to its first paint, start-up
// sequence included. Prints the time in milliseconds as its last line.

#include "window/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Stops the event loop at the window's first paint.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);

    // A fresh settings store, as on a first start.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    MainWindow::Environment environment;
    environment.programFolder = QCoreApplication::applicationDirPath();
    MainWindow window(environment);
    window.startUp();
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.show();
    app.exec();

    std::printf("window painted after %lld ms\n", static_cast<long long>(clock.elapsed()));
    std::printf("%lld\n", static_cast<long long>(clock.elapsed()));
    return 0;
}
