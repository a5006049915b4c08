// Where the speed unit choice lives: the profile value "m_gps_speed_unit_km", 1 km/h and
// 0 mph. Read from section "Int" with default 1 (anything but 0 means km/h), written to
// section "int" (the profile compares section names without case).
#pragma once

namespace kestro {

class Profile;

class SpeedUnitSetting {
  public:
    virtual ~SpeedUnitSetting() = default;
    // 1 km/h, 0 mph.
    virtual int ReadSpeedUnitKmh() = 0;
    virtual void WriteSpeedUnitKmh(int kmh) = 0;
};

// The setting in the user's profile.
class ProfileSpeedUnitSetting : public SpeedUnitSetting {
  public:
    explicit ProfileSpeedUnitSetting(Profile& profile) : m_profile(profile) {}
    int ReadSpeedUnitKmh() override;
    void WriteSpeedUnitKmh(int kmh) override;

  private:
    Profile& m_profile;
};

}  // namespace kestro
