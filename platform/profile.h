// The per-user profile: integer values in named sections of an INI file
// (~/.config/Kestro/Kestro.conf). Section names are compared without regard to case, so a
// value written to section "int" is read back from section "Int".
#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace kestro {

// Key of the speed unit choice: 1 km/h, 0 mph.
inline constexpr char kSpeedUnitKey[] = "m_gps_speed_unit_km";

class Profile {
  public:
    // The user's profile file.
    Profile();
    // A profile kept in `iniPath` (tests, tools).
    explicit Profile(const QString& iniPath);
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // The value of `key` in `section`, or `defaultValue` when it is missing or not a number.
    int GetInt(const QString& section, const QString& key, int defaultValue) const;
    // Stores `value`; the change is written to disk before the call returns. False when the
    // file cannot be written.
    bool WriteInt(const QString& section, const QString& key, int value);

    QString FilePath() const;

  private:
    // The stored spelling of `section` (any case), or `section` itself when none exists.
    QString StoredSection(const QString& section) const;

    std::unique_ptr<QSettings> m_settings;
};

}  // namespace kestro
