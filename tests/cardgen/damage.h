// Damaged recordings: what a card holds after a power cut, a full card or a bad sector.
//
//   empty        a file of zero bytes (the camera created it and wrote nothing)
//   truncated    cut off in the middle of a sample chunk; no index at the end
//   placeholder  a header the camera never went back to finish: the frame counts of the
//                main header, of every stream header and of the OpenDML header hold the
//                placeholder 0x40000000, the sample list's size is 0 and there is no index
//   corrupt      one channel-0 video sample in the middle whose bytes after its start code
//                and first header byte are noise (same size, same key mark)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro::cardgen {

enum class Damage { None, Empty, Truncated, Placeholder, Corrupt };

std::optional<Damage> ParseDamage(std::string_view name);
const char* DamageName(Damage damage);

// The damages a card of --bad-files gets, one recording each.
inline constexpr Damage kBadFileDamages[] = {Damage::Empty, Damage::Truncated, Damage::Placeholder,
                                             Damage::Corrupt};

// Damages the bytes of a complete recording written with `fps` frames a second. `lines`
// are its manifest's sample lines, one per sample chunk in file order; on return they hold
// what is left to read whole (a truncated file keeps the samples before the cut). Returns
// an empty string on success, else a one-line reason.
std::string DamageRecording(Damage damage, std::vector<uint8_t>& bytes, int fps, uint64_t seed,
                            int cardIndex, std::vector<std::string>& lines);

}  // namespace kestro::cardgen
