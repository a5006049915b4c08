// The arguments of `kestro-dump export`:
//   FILE --out PATH [--from S] [--to S] [--mode copy|composite] [--channels 0,1]
//   [--layout grid|side|single] [--size WxH|source] [--overlay time,speed,g,position|none]
//   [--no-sound] [--force]
// Seconds may be fractional ("12.5") or in exponent form ("1e3"), read the same in every
// locale. Defaults: copy mode, every channel, grid, 1280x720, overlay time and speed, sound
// on, existing files of the target names refused (--force replaces them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/export_request.h"

namespace kestro {

// Fills `request` (its speed unit is left as it was). False with a one-line `error`.
bool ParseExportArguments(const std::vector<std::string_view>& arguments, ExportRequest& request,
                          std::string& error);

// Progress as the command line prints it: "export  42.0 %  about 12 s left".
std::string ExportProgressLine(double fraction, double secondsLeft);

}  // namespace kestro
