// Times the file list at 100,000 entries, window repaint included: appending one entry at a
// time, clearing, a Delete in the middle and one step of dragging an entry. Prints each figure
// (the median of a few rounds) and, last, the slowest of them in milliseconds.

#include "engine/list/FileListModel.h"
#include "window/FileListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTextStream>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int Entries = 100000;
constexpr int Rounds = 5;

QStringList samplePaths()
{
    QStringList paths;
    paths.reserve(Entries);
    for (int i = 0; i < Entries; ++i)
        paths.append(QStringLiteral("/home/listener/Music/Album %1/Track %2 - Some Song.mp3")
                         .arg(i / 12)
                         .arg(i % 12 + 1));
    return paths;
}

class Bench {
public:
    Bench() : m_view(&m_model)
    {
        m_model.addColumn(QStringLiteral("MP3 File(s)"));
        m_view.enableEditing({[] { return false; }, [] {}},
                             QStringLiteral(BRINDLEWAVE_PROGRAM_DIR "/drag.ico"));
        m_view.resize(520, 169);
        m_view.header()->resizeSection(0, 467);
        m_view.show();
        settle();
    }

    // Runs prepare (untimed), then times operation with the repaint that follows it; done
    // checks (untimed) that the operation did its work.
    double time(const std::function<void()>& prepare, const std::function<void()>& operation,
                const std::function<bool()>& done)
    {
        std::vector<double> figures;
        for (int round = 0; round < Rounds; ++round) {
            prepare();
            settle();
            QElapsedTimer timer;
            timer.start();
            operation();
            settle();
            figures.push_back(timer.nsecsElapsed() / 1e6);
            if (!done()) {
                QTextStream(stderr) << "the operation did not do its work\n";
                std::exit(1);
            }
        }
        std::sort(figures.begin(), figures.end());
        return figures[figures.size() / 2];
    }

    void fill()
    {
        m_model.clear();
        m_model.append(m_paths);
    }

    void appendOneByOne()
    {
        for (const QString& path : m_paths)
            m_model.append(path);
    }

    void clear() { m_view.editing().clear(); }

    int count() const { return m_model.count(); }

    // The entry that stood in the middle now stands one row lower.
    bool movedOneRowDown() const
    {
        return m_model.text(Entries / 2 + 1) == m_paths[Entries / 2] &&
               m_model.text(Entries / 2) == m_paths[Entries / 2 + 1];
    }

    void selectMiddle()
    {
        const QModelIndex middle = m_model.index(Entries / 2);
        m_view.setCurrentIndex(middle);
        m_view.scrollTo(middle, QAbstractItemView::PositionAtCenter);
    }

    void pressDelete()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(&m_view, &press);
    }

    void pressOnMiddle() { mouse(QEvent::MouseButtonPress, middleRowCentre(0), Qt::LeftButton); }

    // The pointer moves one row down with the button held: the two entries swap.
    void dragOneRowDown() { mouse(QEvent::MouseMove, middleRowCentre(1), Qt::LeftButton); }

    void release() { mouse(QEvent::MouseButtonRelease, middleRowCentre(1), Qt::NoButton); }

private:
    void settle()
    {
        QApplication::processEvents();
        m_view.repaint();
    }

    QPoint middleRowCentre(int below) const
    {
        return m_view.visualRect(m_model.index(Entries / 2 + below)).center();
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, m_view.viewport()->mapToGlobal(at), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(m_view.viewport(), &event);
    }

    const QStringList m_paths = samplePaths();
    FileListModel m_model;
    FileListView m_view;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Bench bench;
    QTextStream out(stdout);

    const struct {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> operation;
        std::function<bool()> done;
    } figures[] = {
        {"append 100000 entries one by one", [&] { bench.clear(); },
         [&] { bench.appendOneByOne(); }, [&] { return bench.count() == Entries; }},
        {"clear 100000 entries", [&] { bench.fill(); }, [&] { bench.clear(); },
         [&] { return bench.count() == 0; }},
        {"Delete in the middle of 100000",
         [&] {
             bench.fill();
             bench.selectMiddle();
         },
         [&] { bench.pressDelete(); }, [&] { return bench.count() == Entries - 1; }},
        {"one reorder step in 100000",
         [&] {
             bench.release();
             bench.fill();
             bench.selectMiddle();
             bench.pressOnMiddle();
         },
         [&] { bench.dragOneRowDown(); }, [&] { return bench.movedOneRowDown(); }},
    };

    double slowest = 0;
    for (const auto& figure : figures) {
        const double ms = bench.time(figure.prepare, figure.operation, figure.done);
        slowest = std::max(slowest, ms);
        out << figure.name << ": " << QString::number(ms, 'f', 1) << " ms\n";
    }
    out << QString::number(slowest, 'f', 1) << Qt::endl;
    return 0;
}
