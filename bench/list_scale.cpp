// Times the file list at 100,000 entries, window repaint included: appending one entry at a
// time, clearing, a Delete in the middle and one step of dragging an entry. Prints each figure
// (the median of a few rounds) and, last, the slowest of them in milliseconds.
//
// With --lengths the list has its "Length" column and reads the lengths in the background as the
// window does; each figure is taken once the lengths have all been shown, and the longest time the
// event loop went unserved while 100,000 lengths were read and shown is printed before the last
// line. The paths are made up, so each read fails at once; every entry is then given 3 minutes, so
// that the list redraws as it would with real files. bench/list-scale --lengths compares the two.

#include "engine/audio/AudioLength.h"
#include "engine/list/EntryLengths.h"
#include "engine/list/FileListModel.h"
#include "window/FileListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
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

std::atomic<int> lengthsRead = 0;

std::optional<qint64> BenchLength(const QString& path)
{
    ++lengthsRead;
    return ListedLengthMs(path).value_or(180000);
}

double Median(std::vector<double> figures)
{
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
}

class Bench {
public:
    explicit Bench(bool lengths) : m_view(&m_model)
    {
        m_model.addColumn(QStringLiteral("MP3 File(s)"));
        if (lengths) {
            m_model.addColumn(QStringLiteral("Length"));
            m_lengths = std::make_unique<EntryLengths>(m_model, BenchLength);
        }
        m_view.enableEditing({[] { return false; }, [] {}},
                             QStringLiteral(BRINDLEWAVE_PROGRAM_DIR "/drag.ico"));
        m_view.resize(520, 169);
        if (lengths)
            m_view.shareColumnWidth(467);
        else
            m_view.header()->resizeSection(0, 467);
        m_view.show();
        settle();
    }

    // Runs prepare (untimed), then times operation with the repaint that follows it; done
    // checks (untimed) that the operation did its work.
    double time(const std::function<void()>& prepare, const std::function<void()>& operation,
                const std::function<bool()>& done)
    {
        prepare();
        settle();
        awaitLengths();
        QElapsedTimer timer;
        timer.start();
        operation();
        settle();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (!done()) {
            QTextStream(stderr) << "the operation did not do its work\n";
            std::exit(1);
        }
        // Reading that begins after the timing must not weigh on the next one.
        awaitLengths();
        return ms;
    }

    // Until every entry shows its length: the lengths arrive in list order.
    void awaitLengths()
    {
        while (m_lengths && m_model.count() > 0 && !m_model.length(m_model.count() - 1))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // The longest gap between two turns of the event loop, in ms, from the moment a fill of the
    // list has been shown until every length has been read and shown.
    double longestStall()
    {
        clear();
        settle();
        lengthsRead = 0;
        fill();
        settle();
        QElapsedTimer sinceTurn;
        double longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTurn.nsecsElapsed() / 1e6);
            sinceTurn.restart();
        });
        QElapsedTimer total;
        total.start();
        sinceTurn.start();
        tick.start();
        while (lengthsRead < Entries || !m_model.length(Entries - 1)) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (total.elapsed() > 600000)
                break;
        }
        return longest;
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
    std::unique_ptr<EntryLengths> m_lengths;
};

struct Figure {
    const char* name;
    std::function<void(Bench&)> prepare;
    std::function<void(Bench&)> operation;
    std::function<bool(Bench&)> done;
};

const Figure Figures[] = {
    {"append 100000 entries one by one", [](Bench& b) { b.clear(); },
     [](Bench& b) { b.appendOneByOne(); }, [](Bench& b) { return b.count() == Entries; }},
    {"clear 100000 entries", [](Bench& b) { b.fill(); }, [](Bench& b) { b.clear(); },
     [](Bench& b) { return b.count() == 0; }},
    {"Delete in the middle of 100000",
     [](Bench& b) {
         b.fill();
         b.selectMiddle();
     },
     [](Bench& b) { b.pressDelete(); }, [](Bench& b) { return b.count() == Entries - 1; }},
    {"one reorder step in 100000",
     [](Bench& b) {
         b.release();
         b.fill();
         b.selectMiddle();
         b.pressOnMiddle();
     },
     [](Bench& b) { b.dragOneRowDown(); }, [](Bench& b) { return b.movedOneRowDown(); }},
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool lengths = app.arguments().contains(QStringLiteral("--lengths"));
    Bench bench(lengths);
    QTextStream out(stdout);

    double slowest = 0;
    for (const Figure& figure : Figures) {
        std::vector<double> figures;
        for (int round = 0; round < Rounds; ++round)
            figures.push_back(bench.time([&] { figure.prepare(bench); },
                                         [&] { figure.operation(bench); },
                                         [&] { return figure.done(bench); }));
        const double ms = Median(figures);
        slowest = std::max(slowest, ms);
        out << figure.name << ": " << QString::number(ms, 'f', 1) << " ms\n";
    }
    if (lengths)
        out << "longest event-loop stall while 100000 lengths are read: "
            << QString::number(bench.longestStall(), 'f', 1) << " ms\n";
    out << QString::number(slowest, 'f', 1) << Qt::endl;
    return 0;
}
