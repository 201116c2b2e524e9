# Links the 16x16 image of a Windows icon file into `target` as raw RGBA
# (16 * 16 * 4 bytes, top row first, straight alpha):
#   extern "C" const unsigned char <symbol>[]; extern "C" const unsigned char <symbol>_end[];
# Needs embed_binary() from Embed.cmake and the ico_to_rgba tool target.
function(icon_rgba target ico_file symbol)
  cmake_path(ABSOLUTE_PATH ico_file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set(rgba ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.rgba)
  add_custom_command(
    OUTPUT ${rgba}
    COMMAND ico_to_rgba ${ico_file} ${rgba}
    DEPENDS ico_to_rgba ${ico_file}
    COMMENT "Extracting the 16x16 RGBA icon from ${ico_file}"
    VERBATIM)
  # The assembler only names the file in .incbin, so the target must wait for
  # it explicitly; embed_binary then rebuilds the object when it changes.
  add_custom_target(${target}_${symbol}_rgba DEPENDS ${rgba})
  add_dependencies(${target} ${target}_${symbol}_rgba)
  embed_binary(${target} ${symbol} ${rgba})
endfunction()
