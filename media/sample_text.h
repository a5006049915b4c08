// Text forms of demultiplexed samples, as printed by kestro-dump and written into the
// manifests of generated cards. Locale-independent.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestro {

// C escapes: \\ \" \r \n \t, other bytes below 0x20 or from 0x7F on as \xHH.
std::string EscapeText(std::span<const uint8_t> bytes);

// "video CHANNEL KEY SIZE"
std::string FormatVideoLine(int channel, int key, uint32_t size);
// "audio SIZE"
std::string FormatAudioLine(uint32_t size);
// "sensor X Y Z"
std::string FormatSensor3Line(const int32_t axes[3]);
// "sensor6 A B C D E F", each value as printf's "%.9g" would print it in the C locale.
std::string FormatSensor6Line(const float values[6]);
// "text TEXT" with TEXT escaped.
std::string FormatTextLine(std::span<const uint8_t> bytes);

}  // namespace kestro
