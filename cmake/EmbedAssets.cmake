# Embeds an exported web interface into a target:
#   embed_assets(<target> <export_dir> <files_symbol> <hashes_symbol> [DEPENDS <file>...])
# defines `extern const kiln::EmbeddedAssetTable <files_symbol>` and
# `extern const kiln::ScriptHashTable <hashes_symbol>` in the target. The tool's
# depfile names every exported file and folder, so the build reruns it when the
# export changes; "<export_dir>.stamp", when present, and DEPENDS order it
# after whatever produces the export.
function(embed_assets target export_dir files_symbol hashes_symbol)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "DEPENDS")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_assets)
  set(depends embed_assets ${arg_DEPENDS})
  if(EXISTS ${export_dir}.stamp)
    list(APPEND depends ${export_dir}.stamp)
  endif()
  add_custom_command(
    OUTPUT ${out}/assets.S ${out}/assets_table.cpp ${out}/assets.bin
    COMMAND embed_assets --root ${export_dir} --out ${out} --depfile ${out}/assets.d --target ${target}
            --files-symbol ${files_symbol} --hashes-symbol ${hashes_symbol} --manifest ${out}/manifest.json
    BYPRODUCTS ${out}/manifest.json
    DEPFILE ${out}/assets.d
    DEPENDS ${depends}
    COMMENT "Embedding ${export_dir} into ${target}"
    VERBATIM)
  set_source_files_properties(${out}/assets.S TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${out}/assets.bin)
  target_sources(${target} PRIVATE ${out}/assets.S ${out}/assets_table.cpp)
endfunction()
