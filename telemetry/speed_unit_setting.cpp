/*
 * Loads and stores the speed unit through the profile, reducing any nonzero number to 1 both ways,
 * so a stored 5 reads as 1.
 */
#include "telemetry/speed_unit_setting.h"

#include "platform/profile.h"

namespace kestro {

int ProfileSpeedUnitSetting::ReadSpeedUnitKmh() {
    const int value =
        m_profile.GetInt(QStringLiteral("Int"), QString::fromLatin1(kSpeedUnitKey), 1);
    return value != 0 ? 1 : 0;
}

void ProfileSpeedUnitSetting::WriteSpeedUnitKmh(int kmh) {
    m_profile.WriteInt(QStringLiteral("int"), QString::fromLatin1(kSpeedUnitKey), kmh != 0 ? 1 : 0);
}

}  // namespace kestro
