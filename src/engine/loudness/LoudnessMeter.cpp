#include "engine/loudness/LoudnessMeter.h"

#include "engine/tools/CommandLine.h"

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <ebur128.h>

namespace {

// FFmpeg's output: the first audio stream as 32-bit float WAV, at most two channels (as in the
// conversion, so that a mono file is measured as mono), at its own sample rate.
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

quint32 Le32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 Le16(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

constexpr qsizetype RiffHeaderBytes = 12;
constexpr qsizetype ChunkHeaderBytes = 8;

} // namespace

LoudnessMeter::LoudnessMeter(const QString& ffmpeg, const QStringList& files, QObject* parent)
    : QObject(parent), m_ffmpeg(ffmpeg), m_files(files)
{}

LoudnessMeter::~LoudnessMeter()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
    }
    for (ebur128_state* state : m_states)
        ebur128_destroy(&state);
}

void LoudnessMeter::start()
{
    startNext();
}

void LoudnessMeter::stop()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
    }
    end(true);
}

void LoudnessMeter::startNext()
{
    if (m_next >= m_files.size())
        return end(false);
    m_pending.clear();
    m_channels = 0;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, &LoudnessMeter::onOutput);
    connect(m_process.get(), &QProcess::finished, this, &LoudnessMeter::onFileEnded);
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onFileEnded(-1, QProcess::CrashExit);
    });
    m_process->start(m_ffmpeg, DecoderArguments(m_files.at(m_next++)));
}

void LoudnessMeter::onOutput()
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
bool LoudnessMeter::readHeader()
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
            ebur128_state* state =
                ebur128_init(unsigned(channels), rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
            if (!state) {
                m_channels = -1;
                return true;
            }
            m_states.push_back(state);
            m_channels = channels;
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

void LoudnessMeter::measure(const char* data, qsizetype bytes)
{
    if (bytes <= 0)
        return;
    const qsizetype frames = bytes / (qsizetype(sizeof(float)) * m_channels);
    std::vector<float> samples(size_t(frames) * size_t(m_channels));
    std::memcpy(samples.data(), data, size_t(bytes));
    ebur128_add_frames_float(m_states.back(), samples.data(), size_t(frames));
}

void LoudnessMeter::onFileEnded(int exitCode, QProcess::ExitStatus status)
{
    if (m_ended)
        return;
    onOutput();
    const bool decoded = status == QProcess::NormalExit && exitCode == 0;
    if (m_channels > 0) {
        if (decoded) {
            for (int channel = 0; channel < m_channels; ++channel) {
                double peak = 0;
                if (ebur128_true_peak(m_states.back(), unsigned(channel), &peak) ==
                        EBUR128_SUCCESS &&
                    peak > 0)
                    m_truePeak = std::max(m_truePeak, 20 * std::log10(peak));
            }
        } else {
            // What FFmpeg could not decode whole is no part of the measure.
            ebur128_destroy(&m_states.back());
            m_states.pop_back();
        }
    }
    // Deleted later: this is the process's own signal.
    m_process.release()->deleteLater();
    startNext();
}

void LoudnessMeter::end(bool stopped)
{
    if (m_ended)
        return;
    m_ended = true;
    std::optional<MeasuredLoudness> measured;
    double lufs = -HUGE_VAL;
    if (!stopped && !m_states.empty() &&
        ebur128_loudness_global_multiple(m_states.data(), m_states.size(), &lufs) ==
            EBUR128_SUCCESS &&
        std::isfinite(lufs))
        measured = MeasuredLoudness{lufs, m_truePeak};
    emit finished(measured, stopped);
}
