# Strict warnings for our own targets only. Warnings stay warnings in a user's
# build; developers and CI make them errors with CMAKE_COMPILE_WARNING_AS_ERROR
# (scripts/test.sh and .ci/run set it).
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference -Wformat=2)
