# SPDX-License-Identifier: Apache-2.0
# The switch runs 32-bit Linux: build everything for i686 with Debian's
# g++-multilib.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/lib/i386-linux-gnu)
# Debian's packaged GoogleTest and benchmark are 64-bit only: GoogleTest is
# built from source (cmake/googletest.cmake).
set(ERSPAN_GTEST_FROM_SOURCE ON CACHE BOOL "" FORCE)
# pkg-config finds the i386 libraries of Debian's multiarch -dev packages.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
