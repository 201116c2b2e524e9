# Links a file's bytes into a target as read-only data, referenced in place:
#   extern const unsigned char <symbol>[]; extern const unsigned char <symbol>_end[];
# The assembler includes the file, so the build redoes it when the file changes.
function(embed_binary target symbol file)
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S)
  file(CONFIGURE OUTPUT ${asm} CONTENT [=[
    .section .rodata.@symbol@,"a"
    .global @symbol@
    .global @symbol@_end
    .balign 16
@symbol@:
    .incbin "@file@"
@symbol@_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
]=] @ONLY)
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${asm})
endfunction()
