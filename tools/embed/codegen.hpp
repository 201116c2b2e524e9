#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "embed_plan.hpp"

namespace embed {

struct TableNames {
  std::string target;         // only named in the generated comment
  std::string files_symbol;   // may be qualified, "ns::name"
  std::string hashes_symbol;  // may be qualified
  std::string blob_symbol;    // a plain C symbol, defined by the assembly
};

// A C symbol for the blob that differs between targets.
std::string blob_symbol_for(std::string_view target);

// The C++ source defining the two tables; it carries keys, offsets, sizes,
// hash texts and displacement pairs, never file bytes.
std::string table_source(const EmbedPlan& plan, const TableNames& names);

// Assembly that links the blob file in as read-only data under the symbol.
std::string blob_assembly(std::string_view blob_symbol, const std::filesystem::path& blob_file);

}  // namespace embed
