#include "engine/preview/Preview.h"

#include "engine/loudness/LoudnessMeter.h"
#include "engine/platform/RunTimeError.h"
#include "engine/preview/PreviewPipe.h"
#include "engine/preview/SoundOutput.h"
#include "engine/tools/ToolFailures.h"

#include <utility>

Preview::Preview(SoundOutput& output, Choices choices, QObject* parent)
    : QObject(parent), m_output(output), m_choices(std::move(choices))
{
    connect(&m_output, &SoundOutput::playedAll, this, &Preview::playedAll);
}

Preview::~Preview()
{
    delete m_pipe;
    releaseTools();
}

void Preview::play(const QString& source)
{
    const ConversionChoices choices = m_choices();
    if (const auto problem = SpeedProblem(choices.speedPercent, choices.keepPitch)) {
        stop();
        emit refused(*problem);
        return;
    }
    m_source = source;
    // A named pipe would hold the tools, a device feed it without end: refused as a run refuses
    // them.
    if (std::optional<FileFailure> problem = SourceProblem(source)) {
        stop();
        problem->source = source;
        return fail(*problem);
    }
    m_facts = ReadPreviewSourceFacts(source);
    m_fromMs = PreviewStartMs(m_facts.lengthMs);
    startSound();
}

void Preview::restart()
{
    if (!m_playing)
        return;
    const ConversionChoices choices = m_choices();
    if (const auto problem = SpeedProblem(choices.speedPercent, choices.keepPitch)) {
        stop();
        emit refused(*problem);
        return;
    }
    // The sound heard so far covered its length times the speed of the source.
    m_fromMs += m_output.playedMicroseconds() / 1000 * m_speedPercent / 100;
    startSound();
}

void Preview::stop()
{
    m_pipeWanted = false;
    if (m_meter) {
        m_meter->stop();
        m_meter.reset();
    }
    if (m_playing) {
        m_output.end();
        setPlaying(false);
    }
    if (m_pipe)
        m_pipe->stop();
    else
        releaseTools();
}

void Preview::startSound()
{
    m_output.end();
    if (!m_output.begin(m_format)) {
        stop();
        emit noSoundOutput();
        return;
    }
    setPlaying(true);
    m_speedPercent = m_choices().speedPercent;
    if (m_pipe) {
        m_pipeWanted = true;
        m_pipe->stop();
        return;
    }
    launch();
}

void Preview::launch()
{
    if (!m_tools.lease) {
        try {
            m_tools = DeployTools();
        } catch (const RunTimeError& error) {
            FileFailure failure{FileFailure::Kind::ToolMissing};
            failure.source = m_source;
            failure.toolMessage = error.description();
            return fail(failure);
        }
    }
    const ConversionChoices choices = m_choices();
    if (awaitLoudness(choices))
        return;
    PreviewPipe::Command command;
    command.sox = m_tools.sox;
    command.ffmpeg = m_tools.ffmpeg;
    command.source = m_source;
    ConversionChain chain =
        PreviewChain(m_source, m_fromMs, PreviewKbps(choices.kbps, m_facts.kbps), m_speedPercent,
                     choices.keepPitch);
    if (const std::optional<MeasuredLoudness> measured = m_measured.value(m_source);
        choices.loudness && measured)
        chain.effects.append(GainFor(*measured, *choices.loudness));
    command.sourceDecoderArguments = chain.decoderArguments();
    command.encoderArguments = chain.soxArguments();
    command.decoderArguments = PreviewDecoderArguments(m_format);
    m_pipe = new PreviewPipe(command, this);
    m_partialFrame.clear();
    connect(m_pipe, &PreviewPipe::pcm, this, &Preview::writeSound);
    connect(m_pipe, &PreviewPipe::ended, this, &Preview::pipeEnded);
    m_pipe->start();
}

// With a loudness target and the source not measured yet: measures it, and launches once it is
// measured; true while it is measured.
bool Preview::awaitLoudness(const ConversionChoices& choices)
{
    if (!choices.loudness || m_measured.contains(m_source))
        return false;
    if (m_meter)
        return true;
    m_meter = std::make_unique<LoudnessMeter>(QList{DecodedInput({m_tools.ffmpeg, m_tools.sox}, m_source)});
    connect(m_meter.get(), &LoudnessMeter::finished, this,
            [this, source = m_source](std::optional<MeasuredLoudness> measured, bool stopped) {
                if (stopped)
                    return;
                m_measured.insert(source, measured);
                // The meter is the sender of the signal being handled: deleted afterwards.
                m_meter.release()->deleteLater();
                if (m_playing && !m_pipe)
                    launch();
            });
    m_meter->start();
    return true;
}

void Preview::pipeEnded()
{
    const std::optional<FileFailure> failure = m_pipe->failure();
    m_pipe->deleteLater();
    m_pipe = nullptr;
    if (std::exchange(m_pipeWanted, false))
        return launch();
    if (failure)
        return fail(*failure);
    if (m_playing)
        m_output.finish();
    else
        releaseTools();
    emit toolsEnded();
}

void Preview::playedAll()
{
    if (m_pipe || m_meter)
        return;
    setPlaying(false);
    releaseTools();
}

void Preview::writeSound(const QByteArray& bytes)
{
    // The output takes whole frames only.
    m_partialFrame += bytes;
    const qsizetype whole =
        m_partialFrame.size() - m_partialFrame.size() % m_format.bytesPerFrame();
    if (whole > 0) {
        m_output.write(m_partialFrame.left(whole));
        m_partialFrame.remove(0, whole);
    }
}

void Preview::fail(const FileFailure& failure)
{
    m_output.end();
    setPlaying(false);
    releaseTools();
    emit failed(failure);
    if (!m_pipe)
        emit toolsEnded();
}

void Preview::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    emit playingChanged(playing);
}

void Preview::releaseTools()
{
    if (m_tools.lease)
        RemoveToolsAfterRun(m_tools);
    m_tools = {};
}
