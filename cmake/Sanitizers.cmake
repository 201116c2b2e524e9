# ZT_SANITIZE builds everything with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer, stopping at the first report. ZT_FUZZ (clang)
# adds libFuzzer's coverage and the fuzz programs of tests/fuzz.
option(ZT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ZT_FUZZ "Build the libFuzzer programs of tests/fuzz, sanitized (needs clang)" OFF)

if(ZT_SANITIZE OR ZT_FUZZ)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=address,undefined;-fno-sanitize-recover=all;-fno-omit-frame-pointer>")
  add_link_options(-fsanitize=address,undefined)
endif()

if(ZT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZT_FUZZ needs clang: configure with CC=clang-16 CXX=clang++-16")
  endif()
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=fuzzer-no-link>")
  # libstdc++ 12 offers std::expected only to a compiler that announces the
  # concepts of C++20 in full; clang 16 has them but announces an older level.
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L;-Wno-macro-redefined>")
endif()
