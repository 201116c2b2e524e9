#pragma once

#include <string>

#include "embed_plan.hpp"

namespace embed {

// The plan as JSON, for tests and for looking at what went into a build:
// files and pages in key order, each with its slot in the generated table.
std::string manifest_json(const EmbedPlan& plan);

}  // namespace embed
