# SPDX-License-Identifier: Apache-2.0
# One list of warnings for the whole tree; warnings are errors everywhere.
add_library(erspan_warnings INTERFACE)
target_compile_options(erspan_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -Wshadow -Wconversion -Wsign-conversion -Wcast-align -Wformat=2
  -Wnull-dereference -Wundef -Wvla
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual>)
