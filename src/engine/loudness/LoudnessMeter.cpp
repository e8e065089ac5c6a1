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

// FFmpeg's output: 32-bit float WAV on its standard output (with seconds, no more than the first
// seconds of the file), its description of the file on its error output.
QStringList DecoderArguments(const QString& file, int seconds = 0)
{
    QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                          QStringLiteral("-nostats"), QStringLiteral("-i"), ToolFileArgument(file)};
    if (seconds > 0)
        arguments << QStringLiteral("-t") << QString::number(seconds);
    return arguments +
           QStringList{QStringLiteral("-map"),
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

// FFmpeg's description of its input ends where it tells how it maps the streams; what follows
// (the output's description, warnings) is no part of it, and is not kept. A description that does
// not end within LongestDescription (long lyrics print in full) is not kept either: the probe
// then runs on its own.
const QByteArray DescriptionEnd = QByteArrayLiteral("Stream mapping:");
constexpr qsizetype LongestDescription = 1 << 16;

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
    using Done = std::function<void(std::optional<MeasuredLoudness>, const QList<MeteredFile>&)>;
    MeterWork(const QList<MeterInput>& inputs, const SpeedChange& speed, Done done)
        : m_inputs(inputs), m_speed(speed), m_done(std::move(done))
    {}
    ~MeterWork() override;

    void startNext();

private:
    void endDecoding();
    void onOutput();
    void onDescription();
    bool readHeader();
    bool beginFile(int channels, unsigned long rate);
    void measure(const char* data, qsizetype bytes);
    void onFileEnded(int exitCode, QProcess::ExitStatus status);
    void end();

    QList<MeterInput> m_inputs;
    SpeedChange m_speed;
    Done m_done;
    qsizetype m_next = 0;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QProcess> m_feeder;
    QByteArray m_pending;     // bytes read but not measured yet: a header, or part of a frame
    QByteArray m_description; // of the file being decoded, as far as it has come
    bool m_described = false;
    int m_channels = 0; // of the file being measured, once its header is read
    // One state per file measured, as the source is and as the conversion plays it; the same
    // state where the speed change keeps the pitch.
    std::vector<ebur128_state*> m_states;
    std::vector<ebur128_state*> m_heardStates;
    std::unique_ptr<TruePeakScan> m_truePeak; // of the file being measured
    QList<MeteredFile> m_files;
};

// Runs the measuring until it ends or the thread is told to quit; the tools end with it.
class MeterThread : public QThread {
public:
    MeterThread(const QList<MeterInput>& inputs, const SpeedChange& speed, MeterWork::Done done)
        : m_inputs(inputs), m_speed(speed), m_done(std::move(done))
    {}

private:
    void run() override
    {
        MeterWork work(m_inputs, m_speed, m_done);
        // Begins once the event loop runs.
        QMetaObject::invokeMethod(&work, &MeterWork::startNext, Qt::QueuedConnection);
        exec();
    }

    QList<MeterInput> m_inputs;
    SpeedChange m_speed;
    MeterWork::Done m_done;
};

bool PitchShifts(const SpeedChange& speed)
{
    return !speed.keepPitch && speed.percent != 100 && speed.percent > 0;
}

// The loudness of the states together; none for pure silence.
std::optional<double> LoudnessOf(std::vector<ebur128_state*>& states)
{
    double lufs = -HUGE_VAL;
    if (states.empty() ||
        ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) != EBUR128_SUCCESS ||
        !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

} // namespace

MeterInput DecodedInput(const QString& ffmpeg, const QString& file)
{
    return {ffmpeg, DecoderArguments(file), QString(), {}};
}

QList<MeterInput> TempoExcerptInputs(const QString& ffmpeg, const QString& sox, const QString& file,
                                     int percent)
{
    const QStringList excerpt = DecoderArguments(file, ExcerptSeconds);
    return {
        {ffmpeg, excerpt, QString(), {}},
        {sox,
         SoxWavPipeInput() + SoxFloatOutput() + SoxEffectArguments({SpeedChange{percent, true}}),
         ffmpeg, excerpt}};
}

LoudnessMeter::LoudnessMeter(const QList<MeterInput>& inputs, const SpeedChange& speed,
                             QObject* parent)
    : QObject(parent), m_inputs(inputs), m_speed(speed)
{}

LoudnessMeter::~LoudnessMeter()
{
    endThread();
}

void LoudnessMeter::start()
{
    // The result comes back to this object's thread; a meter stopped before then drops it.
    m_thread = std::make_unique<MeterThread>(
        m_inputs, m_speed,
        [this](std::optional<MeasuredLoudness> measured, const QList<MeteredFile>& files) {
            QMetaObject::invokeMethod(
                this,
                [this, measured, files] {
                    m_files = files;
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
    if (PitchShifts(m_speed))
        for (ebur128_state* state : m_heardStates)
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
    m_files.append(MeteredFile());
    m_pending.clear();
    m_channels = 0;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_description.clear();
    m_described = false;
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, &MeterWork::onOutput);
    connect(m_process.get(), &QProcess::readyReadStandardError, this, &MeterWork::onDescription);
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

void MeterWork::onDescription()
{
    const QByteArray more = m_process->readAllStandardError();
    if (m_described)
        return;
    m_description += more;
    const qsizetype end = m_description.indexOf(DescriptionEnd);
    if (end >= 0 || m_description.size() > LongestDescription) {
        m_description.truncate(std::max<qsizetype>(end, 0));
        m_described = true;
    }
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
            const bool measurable = channels >= 1 && channels <= 2 && rate > 0 && isFloat;
            m_channels = measurable && beginFile(channels, rate) ? channels : -1;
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

// Makes the file's measuring states; false if libebur128 cannot.
bool MeterWork::beginFile(int channels, unsigned long rate)
{
    ebur128_state* state = ebur128_init(unsigned(channels), rate, EBUR128_MODE_I);
    if (!state)
        return false;
    // The weighting at the rate the frames are played at hears the frequencies the speed change
    // shifts them to.
    ebur128_state* heard = state;
    if (PitchShifts(m_speed)) {
        heard =
            ebur128_init(unsigned(channels),
                         static_cast<unsigned long>(std::lround(rate * m_speed.percent / 100.0)),
                         EBUR128_MODE_I);
        if (!heard) {
            ebur128_destroy(&state);
            return false;
        }
    }
    m_states.push_back(state);
    m_heardStates.push_back(heard);
    m_truePeak = std::make_unique<TruePeakScan>(channels, rate);
    m_files.last().limiter.beginFile(channels, int(rate), m_speed);
    return true;
}

void MeterWork::measure(const char* data, qsizetype bytes)
{
    if (bytes <= 0)
        return;
    const qsizetype frames = bytes / (qsizetype(sizeof(float)) * m_channels);
    std::vector<float> samples(size_t(frames) * size_t(m_channels));
    std::memcpy(samples.data(), data, size_t(bytes));
    ebur128_add_frames_float(m_states.back(), samples.data(), size_t(frames));
    if (m_heardStates.back() != m_states.back())
        ebur128_add_frames_float(m_heardStates.back(), samples.data(), size_t(frames));
    m_truePeak->add(samples.data(), frames);
    m_files.last().limiter.add(samples.data(), frames);
}

void MeterWork::onFileEnded(int exitCode, QProcess::ExitStatus status)
{
    onOutput();
    onDescription();
    const bool decoded = status == QProcess::NormalExit && exitCode == 0;
    if (m_channels > 0) {
        if (decoded) {
            m_files.last().decoded = true;
            m_files.last().truePeak = Decibels(m_truePeak->truePeak());
            std::vector<ebur128_state*> alone{m_heardStates.back()};
            m_files.last().lufs = LoudnessOf(alone);
        } else {
            // What could not be decoded whole is no part of the measure.
            if (m_heardStates.back() != m_states.back())
                ebur128_destroy(&m_heardStates.back());
            ebur128_destroy(&m_states.back());
            m_states.pop_back();
            m_heardStates.pop_back();
        }
    }
    if (!m_files.last().decoded)
        m_files.last() = MeteredFile();
    if (m_described)
        m_files.last().description = QString::fromUtf8(m_description);
    // Deleted later: this is the process's own signal.
    endDecoding();
    startNext();
}

void MeterWork::end()
{
    std::optional<MeasuredLoudness> measured;
    const std::optional<double> lufs = LoudnessOf(m_states);
    const std::optional<double> heard = LoudnessOf(m_heardStates);
    if (lufs && heard) {
        double truePeak = -HUGE_VAL;
        for (const MeteredFile& file : std::as_const(m_files))
            if (file.decoded)
                truePeak = std::max(truePeak, file.truePeak);
        measured = MeasuredLoudness{*lufs, truePeak, *lufs - *heard};
    }
    m_done(measured, m_files);
    QThread::currentThread()->quit();
}
