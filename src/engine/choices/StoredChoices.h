#pragma once

#include "engine/choices/ConversionChoices.h"
#include "engine/loudness/Loudness.h"

#include <QString>

class SettingsStore;

// A choice as read from the store: the stored value, or, when the stored text cannot be taken,
// the value a new window starts with and why the text cannot be taken.
template <typename Value> struct StoredValue {
    Value value{};
    QString problem; // empty when the stored text was taken

    // The stored value. Throws RunTimeError, with the problem, when there is one.
    Value taken() const;
};

// The user's choices as the store holds them. A key that is absent gives what a new window starts
// with: speed 100, 128 kbps, MP3, results saved to the desktop folder, the pitch and the
// sub-folders not kept, no pause shortened, no file skipped, the loudness unchanged.
struct StoredChoices {
    StoredValue<int> speed;
    StoredValue<QString> outputFolder;
    StoredValue<bool> keepPitch;
    StoredValue<bool> shortenPauses;
    StoredValue<BitRate> kbps;
    StoredValue<OutputFormat> format;
    StoredValue<bool> toFolder;     // "Save results to this folder:"
    StoredValue<bool> besideSource; // "Save results in folder of original file"
    StoredValue<bool> keepFolders;
    StoredValue<bool> skipConverted;
    StoredValue<LoudnessTarget> loudness;
    int jobs = 0;

    // The choices, each that cannot be read given as a new window has it.
    ConversionChoices choices() const;
};

// The user's choices in the settings store: their keys, their defaults, the rules that read the
// stored texts, and saving. Each save writes the value out at once and throws RunTimeError when
// it cannot be written.
class ChoiceSettings {
public:
    explicit ChoiceSettings(SettingsStore& store) : m_store(store) {}

    StoredChoices read() const;
    // The stored number of files converted at the same time, as JobLimit reads it.
    int jobs() const;

    void saveSpeed(int percent);
    void saveOutputFolder(const QString& folder);
    void saveKeepPitch(bool keep);
    void saveShortenPauses(bool shorten);
    void saveKeepFolders(bool keep);
    void saveSkipConverted(bool skip);
    void saveBitRate(BitRate kbps);
    void saveFormat(OutputFormat format);
    void saveSaveOptions(bool toFolder, bool besideSource);
    void saveLoudness(LoudnessTarget target);

private:
    QString stored(const char* key, const QString& fallback) const;
    void save(const char* key, const QString& value);

    SettingsStore& m_store;
};
