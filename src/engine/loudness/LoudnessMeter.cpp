#include "engine/loudness/LoudnessMeter.h"

#include "engine/loudness/TruePeakScan.h"
#include "engine/platform/AudioFileNames.h"
#include "engine/tools/CommandLine.h"

#include <QProcess>
#include <QThread>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <ebur128.h>
#include <functional>
#include <utility>
#include <vector>

namespace {

// FFmpeg's output: 32-bit float WAV on its standard output.
QStringList DecoderArguments(const QString& file)
{
    return {QStringLiteral("-nostdin"),
            QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-i"),
            ToolFileArgument(file),
            QStringLiteral("-map"),
            QStringLiteral("0:a:0"),
            QStringLiteral("-vn"),
            QStringLiteral("-af"),
            QStringLiteral("aformat=sample_fmts=flt:channel_layouts=mono|stereo"),
            QStringLiteral("-c:a"),
            QStringLiteral("pcm_f32le"),
            QStringLiteral("-f"),
            QStringLiteral("wav"),
            QStringLiteral("pipe:1")};
}

// SoX's output: 32-bit float WAV on its standard output.
QStringList SoxFloatOutput()
{
    return {QStringLiteral("-e"), QStringLiteral("floating-point"),
            QStringLiteral("-b"), QStringLiteral("32"),
            QStringLiteral("-t"), QStringLiteral("wav"),
            QStringLiteral("-")};
}

// FFmpeg takes a tenth of a second and more to start, and then decodes an MP3 about twice as fast
// as SoX: for a file shorter than this SoX is done first.
constexpr qint64 SoxDecodesFasterUpToMs = 150000;

bool soxDecodes(const QString& file, qint64 lengthMs)
{
    return SoxReadsDirectly(file) && lengthMs > 0 && lengthMs <= SoxDecodesFasterUpToMs;
}

// A process that is no longer wanted is killed and waited for on the meter's own thread, so that
// none is left once the meter has ended; it is deleted later, as it may be the sender of the
// signal being handled.
void Finish(std::unique_ptr<QProcess>& owned)
{
    if (!owned)
        return;
    QProcess* process = owned.release();
    process->disconnect();
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished();
    }
    process->deleteLater();
}

quint32 Le32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 Le16(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// A linear level in dB; -inf for none.
double Decibels(double level)
{
    return level > 0 ? 20 * std::log10(level) : -HUGE_VAL;
}

constexpr qsizetype RiffHeaderBytes = 12;
constexpr qsizetype ChunkHeaderBytes = 8;

// The measuring itself, on the meter's thread: reads each file's decoded audio as it comes and
// gives the result to done.
class MeterWork : public QObject {
public:
    using Done = std::function<void(std::optional<MeasuredLoudness>, const PeakHistogram&)>;
    MeterWork(const QList<MeterInput>& inputs, bool withPeaks, Done done)
        : m_inputs(inputs), m_withPeaks(withPeaks), m_done(std::move(done))
    {}
    ~MeterWork() override;

    void startNext();

private:
    void endDecoding();
    void onOutput();
    bool readHeader();
    void measure(const char* data, qsizetype bytes);
    void addPeaks();
    void onFileEnded(int exitCode, QProcess::ExitStatus status);
    void end();

    QList<MeterInput> m_inputs;
    bool m_withPeaks = true;
    Done m_done;
    qsizetype m_next = 0;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QProcess> m_feeder;
    QByteArray m_pending; // bytes read but not measured yet: a header, or part of a frame
    int m_channels = 0;   // of the file being measured, once its header is read
    std::vector<ebur128_state*> m_states; // one per file measured
    double m_truePeak = 0;                // linear, the highest of the files measured
    std::unique_ptr<TruePeakScan> m_fileTruePeak;
    PeakHistogram m_fileHistogram;
    PeakHistogram m_histogram; // of the files measured
};

// Runs the measuring until it ends or the thread is told to quit; the tools end with it.
class MeterThread : public QThread {
public:
    MeterThread(const QList<MeterInput>& inputs, bool withPeaks, MeterWork::Done done)
        : m_inputs(inputs), m_withPeaks(withPeaks), m_done(std::move(done))
    {}

private:
    void run() override
    {
        MeterWork work(m_inputs, m_withPeaks, m_done);
        // Begins once the event loop runs.
        QMetaObject::invokeMethod(&work, &MeterWork::startNext, Qt::QueuedConnection);
        exec();
    }

    QList<MeterInput> m_inputs;
    bool m_withPeaks = true;
    MeterWork::Done m_done;
};

} // namespace

MeterInput DecodedInput(const MeterTools& tools, const QString& file, qint64 lengthMs)
{
    if (soxDecodes(file, lengthMs))
        return {tools.sox, SoxFileInput(file) + SoxFloatOutput(), QString(), {}};
    return {tools.ffmpeg, DecoderArguments(file), QString(), {}};
}

MeterInput ChangedInput(const MeterTools& tools, const QString& file,
                        const QList<SoxEffect>& effects, qint64 lengthMs)
{
    const QStringList effectArguments = SoxEffectArguments(effects);
    if (soxDecodes(file, lengthMs))
        return {tools.sox, SoxFileInput(file) + SoxFloatOutput() + effectArguments, QString(), {}};
    return {tools.sox, SoxWavPipeInput() + SoxFloatOutput() + effectArguments, tools.ffmpeg,
            DecoderArguments(file)};
}

LoudnessMeter::LoudnessMeter(const QList<MeterInput>& inputs, bool withPeaks, QObject* parent)
    : QObject(parent), m_inputs(inputs), m_withPeaks(withPeaks)
{}

LoudnessMeter::~LoudnessMeter()
{
    endThread();
}

void LoudnessMeter::start()
{
    // The result comes back to this object's thread; a meter stopped before then drops it.
    m_thread = std::make_unique<MeterThread>(
        m_inputs, m_withPeaks,
        [this](std::optional<MeasuredLoudness> measured, const PeakHistogram& histogram) {
            QMetaObject::invokeMethod(
                this,
                [this, measured, histogram] {
                    m_histogram = histogram;
                    end(measured, false);
                },
                Qt::QueuedConnection);
        });
    m_thread->start();
}

void LoudnessMeter::stop()
{
    endThread();
    end(std::nullopt, true);
}

// Waits for the measuring thread to end: at most the chunk being measured and the killing of its
// tools.
void LoudnessMeter::endThread()
{
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
}

void LoudnessMeter::end(std::optional<MeasuredLoudness> measured, bool stopped)
{
    if (std::exchange(m_ended, true))
        return;
    endThread();
    emit finished(measured, stopped);
}

MeterWork::~MeterWork()
{
    endDecoding();
    for (ebur128_state* state : m_states)
        ebur128_destroy(&state);
}

void MeterWork::endDecoding()
{
    Finish(m_process);
    Finish(m_feeder);
}

void MeterWork::startNext()
{
    if (m_next >= m_inputs.size())
        return end();
    const MeterInput& input = m_inputs.at(m_next++);
    m_pending.clear();
    m_channels = 0;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, &MeterWork::onOutput);
    connect(m_process.get(), &QProcess::finished, this, &MeterWork::onFileEnded);
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onFileEnded(-1, QProcess::CrashExit);
    });
    if (!input.feeder.isEmpty()) {
        m_feeder = std::make_unique<QProcess>();
        m_feeder->setStandardErrorFile(QProcess::nullDevice());
        m_feeder->setStandardOutputProcess(m_process.get());
        m_feeder->start(input.feeder, input.feederArguments);
    }
    m_process->start(input.program, input.arguments);
}

void MeterWork::onOutput()
{
    m_pending += m_process->readAllStandardOutput();
    if (m_channels == 0 && !readHeader())
        return;
    if (m_channels <= 0)
        return; // a format that cannot be measured: the rest is read and dropped
    const qsizetype frameBytes = qsizetype(sizeof(float)) * m_channels;
    const qsizetype whole = m_pending.size() / frameBytes * frameBytes;
    measure(m_pending.constData(), whole);
    m_pending.remove(0, whole);
}

// Reads the WAV header up to its data chunk and makes the file's measuring state; false while the
// header has not all come. A header that cannot be measured sets m_channels to -1.
bool MeterWork::readHeader()
{
    if (m_pending.size() < RiffHeaderBytes)
        return false;
    qsizetype at = RiffHeaderBytes;
    int channels = 0;
    unsigned long rate = 0;
    bool isFloat = false;
    while (m_pending.size() >= at + ChunkHeaderBytes) {
        const QByteArray id = m_pending.mid(at, 4);
        const quint32 size = Le32(m_pending, at + 4);
        if (id == "data") {
            m_pending.remove(0, at + ChunkHeaderBytes);
            if (channels < 1 || channels > 2 || rate == 0 || !isFloat) {
                m_channels = -1;
                return true;
            }
            ebur128_state* state = ebur128_init(unsigned(channels), rate, EBUR128_MODE_I);
            if (!state) {
                m_channels = -1;
                return true;
            }
            m_states.push_back(state);
            m_channels = channels;
            if (m_withPeaks) {
                m_fileTruePeak = std::make_unique<TruePeakScan>(channels, rate);
                m_fileHistogram = PeakHistogram();
                m_fileHistogram.beginFile(channels, int(rate));
            }
            return true;
        }
        const qsizetype next = at + ChunkHeaderBytes + qsizetype(size) + (size & 1);
        if (m_pending.size() < next)
            return false;
        if (id == "fmt " && size >= 16) {
            const quint16 tag = Le16(m_pending, at + 8);
            channels = Le16(m_pending, at + 10);
            rate = Le32(m_pending, at + 12);
            // 3: IEEE float; 0xFFFE: the extensible form, which FFmpeg gives float with too.
            isFloat = (tag == 3 || tag == 0xFFFE) && Le16(m_pending, at + 22) == 32;
        }
        at = next;
    }
    return false;
}

void MeterWork::measure(const char* data, qsizetype bytes)
{
    if (bytes <= 0)
        return;
    const qsizetype frames = bytes / (qsizetype(sizeof(float)) * m_channels);
    std::vector<float> samples(size_t(frames) * size_t(m_channels));
    std::memcpy(samples.data(), data, size_t(bytes));
    ebur128_add_frames_float(m_states.back(), samples.data(), size_t(frames));
    if (m_withPeaks) {
        m_fileTruePeak->add(samples.data(), frames);
        m_fileHistogram.add(samples.data(), frames);
    }
}

// The file's peaks count once it is decoded whole.
void MeterWork::addPeaks()
{
    if (!m_withPeaks)
        return;
    m_truePeak = std::max(m_truePeak, m_fileTruePeak->truePeak());
    m_fileHistogram.endFile();
    m_histogram.add(m_fileHistogram);
}

void MeterWork::onFileEnded(int exitCode, QProcess::ExitStatus status)
{
    onOutput();
    const bool decoded = status == QProcess::NormalExit && exitCode == 0;
    if (m_channels > 0) {
        if (decoded) {
            addPeaks();
        } else {
            // What could not be decoded whole is no part of the measure.
            ebur128_destroy(&m_states.back());
            m_states.pop_back();
        }
    }
    // Deleted later: this is the process's own signal.
    endDecoding();
    startNext();
}

void MeterWork::end()
{
    std::optional<MeasuredLoudness> measured;
    double lufs = -HUGE_VAL;
    if (!m_states.empty() &&
        ebur128_loudness_global_multiple(m_states.data(), m_states.size(), &lufs) ==
            EBUR128_SUCCESS &&
        std::isfinite(lufs))
        measured = MeasuredLoudness{lufs, Decibels(m_truePeak)};
    m_done(measured, m_histogram);
    QThread::currentThread()->quit();
}
