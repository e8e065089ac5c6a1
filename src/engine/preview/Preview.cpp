#include "engine/preview/Preview.h"

#include "engine/loudness/BookGroups.h"
#include "engine/loudness/BookLoudness.h"
#include "engine/platform/RunTimeError.h"
#include "engine/preview/PreviewPipe.h"
#include "engine/preview/SoundOutput.h"
#include "engine/tools/PauseAnalysis.h"
#include "engine/tools/ToolFailures.h"

#include <utility>

namespace {

// The key of what was measured of a book for a target.
QString measuredKey(const QStringList& parts, double target)
{
    return QString::number(target) + QChar(0) + parts.join(QChar(0));
}

} // namespace

Preview::Preview(SoundOutput& output, Choices choices, ListedFiles listed, QObject* parent)
    : QObject(parent), m_output(output), m_choices(std::move(choices)), m_listed(std::move(listed))
{
    connect(&m_output, &SoundOutput::playedAll, this, &Preview::playedAll);
}

Preview::~Preview()
{
    delete m_pipe;
    m_book.reset(); // its tools end before they are taken away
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
    m_parts.clear(); // found once a loudness target asks for them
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
    // The sound heard so far covered its length times the speed of the source, and the pauses
    // taken out of it.
    const qint64 heardMs = m_output.playedMicroseconds() / 1000 * m_speedPercent / 100;
    m_fromMs = qint64(m_playingCuts.sourceMs(m_playingCuts.resultMs(double(m_fromMs)) + heardMs));
    startSound();
}

void Preview::stop()
{
    m_pipeWanted = false;
    endMeasuring();
    stopPauseAnalysis();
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
    if (awaitLoudness(choices) || awaitPauses(choices))
        return;
    PreviewPipe::Command command;
    command.sox = m_tools.sox;
    command.ffmpeg = m_tools.ffmpeg;
    command.source = m_source;
    m_playingCuts = pauseCutsFor(choices);
    ConversionChain chain =
        PreviewChain(m_source, m_fromMs, PreviewKbps(choices.kbps, m_facts.kbps), m_speedPercent,
                     choices.keepPitch, m_playingCuts);
    if (const std::optional<MeasuredLoudness> measured =
            choices.loudness ? m_measured.value(measuredKey(m_parts, *choices.loudness))
                                   .value(m_parts.indexOf(m_source))
                             : std::nullopt)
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

// With a loudness target and the source's book not measured for it yet: measures the book as a
// run would, and launches once it is measured; true while it is measured.
bool Preview::awaitLoudness(const ConversionChoices& choices)
{
    if (choices.loudness && m_parts.isEmpty())
        m_parts = BookPartsOf(m_source, m_listed ? m_listed() : QStringList());
    const QString key = choices.loudness ? measuredKey(m_parts, *choices.loudness) : QString();
    if (m_book && m_bookKey == key)
        return true;
    // Another book, another target or none: the measure under way is of no use any more.
    endMeasuring();
    if (!choices.loudness || m_measured.contains(key))
        return false;
    m_book = std::make_unique<BookLoudness>(m_tools.ffmpeg, m_tools.sox, m_parts);
    m_bookKey = key;
    connect(m_book.get(), &BookLoudness::measured, this, [this, key](const QList<int>& files) {
        QList<std::optional<MeasuredLoudness>> parts;
        for (const int part : files)
            parts.append(m_book->loudnessOf(part));
        m_measured.insert(key, parts);
        // The measure is the sender of the signal being handled: deleted afterwards.
        m_book.release()->deleteLater();
        emit measuringChanged(false);
        if (m_playing && !m_pipe)
            launch();
    });
    // The loudness is measured as heard at the speed of the moment.
    m_book->measure(int(m_parts.indexOf(m_source)), *choices.loudness,
                    SpeedChange{m_speedPercent, choices.keepPitch});
    emit measuringChanged(true);
    return true;
}

// With pauses to shorten and the source's not found yet: finds them, and launches once they are
// found; true while they are looked for. A search for another source's pauses ends first.
bool Preview::awaitPauses(const ConversionChoices& choices)
{
    if (!choices.shortenPauses || m_pauseCuts.contains(m_source))
        return false;
    if (m_pauseAnalysis && m_pausesSource == m_source)
        return true;
    stopPauseAnalysis();
    m_pauseAnalysis = std::make_unique<PauseAnalysis>(m_tools);
    m_pausesSource = m_source;
    connect(m_pauseAnalysis.get(), &PauseAnalysis::found, this, [this](const PauseCuts& cuts) {
        // A source that cannot be decoded has none: its preview then says why.
        m_pauseCuts.insert(m_pausesSource, cuts);
        // The analysis is the sender of the signal being handled: deleted afterwards.
        m_pauseAnalysis.release()->deleteLater();
        emit findingPausesChanged(false);
        if (m_playing && !m_pipe)
            launch();
    });
    m_pauseAnalysis->analyse(m_source);
    emit findingPausesChanged(true);
    return true;
}

// Ends the search for pauses and its decoder, with nothing found.
void Preview::stopPauseAnalysis()
{
    if (!m_pauseAnalysis)
        return;
    m_pauseAnalysis->stop();
    m_pauseAnalysis.reset();
    emit findingPausesChanged(false);
}

PauseCuts Preview::pauseCutsFor(const ConversionChoices& choices) const
{
    return choices.shortenPauses ? m_pauseCuts.value(m_source) : PauseCuts();
}

void Preview::endMeasuring()
{
    if (!m_book)
        return;
    m_book->stop();
    m_book.reset();
    emit measuringChanged(false);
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
    if (m_pipe || m_book || m_pauseAnalysis)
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
