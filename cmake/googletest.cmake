# SPDX-License-Identifier: Apache-2.0
# GoogleTest/GoogleMock. The host build uses Debian's packaged libraries; the
# 32-bit build compiles them from Debian's googletest source package, since
# the packaged ones are 64-bit only.
option(ERSPAN_GTEST_FROM_SOURCE "Build GoogleTest from /usr/src/googletest" OFF)
if(ERSPAN_GTEST_FROM_SOURCE)
  set(ERSPAN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${ERSPAN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
    add_library(GTest::gmock_main ALIAS gmock_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
