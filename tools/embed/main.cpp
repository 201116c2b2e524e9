// Embeds an exported web interface into a program: Brotli streams in one
// blob, a constant table over them, and the script hashes the policy needs.
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "codegen.hpp"
#include "depfile.hpp"
#include "embed_plan.hpp"
#include "export_walk.hpp"
#include "file_io.hpp"
#include "manifest.hpp"
#include "options.hpp"

namespace {

// Reads the export in key order, plans the embedding and writes every output; stops at the first
// error.
kiln::Result<void> run(const embed::Options& options) {
  namespace fs = std::filesystem;
  auto tree = embed::walk_export(options.root);
  if (!tree) return std::unexpected(tree.error());
  std::vector<embed::LoadedFile> files;
  // The folders come first among the inputs, so adding or removing a file also reruns the tool.
  std::vector<fs::path> inputs = tree->folders;
  for (const embed::ExportFile& file : tree->files) {
    auto content = embed::read_file(file.path);
    if (!content) return std::unexpected(content.error());
    files.push_back({file.key, std::move(*content)});
    inputs.push_back(file.path);
  }
  auto plan = embed::plan_embedding(files);
  if (!plan) return std::unexpected(plan.error());

  std::error_code error;
  // The folder is created before absolute() is taken, and the blob's path inside the assembly is
  // absolute.
  fs::create_directories(options.out, error);
  if (error) return kiln::fail("cannot create " + options.out.string() + ": " + error.message());
  const fs::path out = fs::absolute(options.out).lexically_normal();
  const embed::TableNames names{options.target, options.files_symbol, options.hashes_symbol,
                                embed::blob_symbol_for(options.target)};
  // The blob, its assembly and the table source, each kept unchanged on disk when its content has
  // not changed.
  const std::pair<fs::path, std::string> outputs[] = {
      {out / "assets.bin", plan->assets.blob},
      {out / "assets.S", embed::blob_assembly(names.blob_symbol, out / "assets.bin")},
      {out / "assets_table.cpp", embed::table_source(*plan, names)},
  };
  // A failed write stops the run, so the depfile below is written only after every output
  // succeeds.
  for (const auto& [path, content] : outputs)
    if (auto written = embed::write_if_changed(path, content); !written) return written;
  if (options.manifest)
    if (auto written = embed::write_if_changed(*options.manifest, embed::manifest_json(*plan)); !written)
      return written;
  // Names the assembly as the rule's output, with every folder and file read as its inputs.
  return embed::write_if_changed(options.depfile, embed::depfile_text(out / "assets.S", inputs));
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program name.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  auto options = embed::parse_options(args);
  if (!options) {
    std::cerr << "embed_assets: " << options.error().message << "\n" << embed::usage << "\n";
    // Exit code 2 marks bad arguments, 1 a failed run.
    return 2;
  }
  if (auto done = run(*options); !done) {
    std::cerr << "embed_assets: " << done.error().message << "\n";
    return 1;
  }
  return 0;
}
