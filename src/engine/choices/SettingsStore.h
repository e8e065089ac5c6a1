#pragma once

#include <QSettings>
#include <QString>
#include <optional>

// The per-user store of the user's choices: text values under "Quillmere"/"Brindlewave".
namespace SettingKey {
inline constexpr auto Speed = "Speed";
inline constexpr auto OutputFolder = "Output Folder";
inline constexpr auto Kbps = "kbps";
inline constexpr auto Option1 = "Option1";
inline constexpr auto Option2 = "Option2";
inline constexpr auto LastFolderDot = "LastFolderDot";
inline constexpr auto LastFolder = "LastFolder";
inline constexpr auto Extension = "Extension";
inline constexpr auto Snapshot = "Snapshot";
inline constexpr auto Jobs = "Jobs";
inline constexpr auto KeepPitch = "KeepPitch";
inline constexpr auto KeepFolders = "KeepFolders";
inline constexpr auto SkipConverted = "SkipConverted";
} // namespace SettingKey

class SettingsStore {
public:
    SettingsStore();

    // The stored text, or defaultValue when the key is absent.
    QString GetSetting(const QString& key, const QString& defaultValue) const;

    // Stores the value and writes it out at once. Throws RunTimeError when it cannot be written.
    void SaveSetting(const QString& key, const QString& value);

    QString fileName() const { return m_settings->fileName(); }

    // Why the store could not be read when it was opened, naming its file; empty when it was.
    QString readProblem() const { return m_readProblem; }

private:
    void open();

    mutable std::optional<QSettings> m_settings;
    QString m_readProblem;
};

// A stored text as a whole number: a fraction is rounded, an exact half to the even
// neighbour. Throws RunTimeError ("Type mismatch") for a text that is not a number.
int ToWholeNumber(const QString& text);

// True and False in any letter case, or a number (zero is false).
// Throws RunTimeError ("Type mismatch") for anything else.
bool ToBoolean(const QString& text);

// "True" or "False".
QString BooleanText(bool value);
