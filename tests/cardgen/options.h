// cardgen's command line.
#pragma once

#include <span>
#include <string>

#include "card_plan.h"

namespace kestro::cardgen {

enum class ParseOutcome { Run, Help, Error };

// args excludes the program name. On Error, `error` holds a one-line reason.
ParseOutcome ParseOptions(std::span<const char* const> args, Options& out, std::string& error);

const char* UsageText();

}  // namespace kestro::cardgen
