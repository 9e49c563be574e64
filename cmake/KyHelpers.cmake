# Shared build helpers.

set(KY_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# Common warning and platform flags for a target.
function(ky_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(KY_WIN32 OR KY_WIN64)
    # Text is 8-bit: the A-functions of the API.
    target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501 WINVER=0x0501)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ $<$<CONFIG:MinSizeRel>:-s>)
    # Built for size: every function and datum in its own section, and the linker keeps only
    # what is reached.
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
  endif()
  if(KY_WIN32)
    # Unwind tables only where an exception can pass (DWARF-2 exceptions need no more), and
    # written by the compiler: one CIE per object instead of one per inline function.
    target_compile_options(${target} PRIVATE -fno-asynchronous-unwind-tables -fno-dwarf2-cfi-asm
      "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${KY_ROOT}/cmake/ky_win32_prelude.h>")
    # Code off the hot paths (all but the ciphers, the container, the extractor core and the
    # XML reader) is built for size first.
    if(NOT target MATCHES "^(ky_package|ky_package_win|ky_cab_core|ky_xml|unpack)$")
      target_compile_options(${target} PRIVATE -Oz)
    endif()
    # Links in two passes so unused functions go with their unwind data, then packs the unwind
    # data (scripts/pe-link); the C run-time's code, which calls back into no C++ code, keeps
    # none. Archiving runs unchanged.
    set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK
      "${KY_ROOT}/scripts/pe-link --no-unwind=crt2.o,dllcrt2.o,libmingw32.a,libmingwex.a,libmsvcrt.a,libgcc.a,libky_mspack.a")
  endif()
  if(KY_FUZZ)
    # Undefined behaviour halts like a memory error: a fuzzer run with a report is a finding.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -g -O1)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A linker map beside a carried binary (bin/NAME.map), read by scripts/size-report.
function(ky_link_map target name)
  target_link_options(${target} PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/bin/${name}.map)
endfunction()

# ky_library(name SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
# A static library whose headers are included as "folder/header.h" from src/.
function(ky_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${KY_ROOT}/src ${KY_ROOT}/include)
  target_link_libraries(${name} PRIVATE ${A_LIBS} PUBLIC ${A_PUBLIC_LIBS})
  ky_target_defaults(${name})
endfunction()

# GoogleTest from Debian's sources (/usr/src/googletest), for the native and the Windows builds.
macro(ky_setup_gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)
endmacro()

# ky_unit_test(name SOURCES ... [LIBS ...] [TIMEOUT seconds])
# A GoogleTest program registered with ctest. In the Windows build it runs under Wine
# through CMAKE_CROSSCOMPILING_EMULATOR.
function(ky_unit_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(KY_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${KY_ROOT}/src ${KY_ROOT}/include ${KY_ROOT}/tests/unit)
  ky_target_defaults(${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "KY_TEST_DATA=${KY_ROOT}/tests/data")
endfunction()

# ky_fuzz_target(name SOURCES ... [LIBS ...]) - only in the fuzz build (clang, -DKY_FUZZ=ON).
function(ky_fuzz_target name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KY_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${KY_ROOT}/src ${KY_ROOT}/include)
  ky_target_defaults(${name})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# A pytest module run as one test: FILE, TIMEOUT in seconds, ENVIRONMENT entries besides the
# one every run has (no byte-code files in the source tree).
function(ky_pytest_test name)
  cmake_parse_arguments(A "" "FILE;TIMEOUT" "ENVIRONMENT" ${ARGN})
  add_test(NAME ${name} COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${A_FILE})
  set(environment PYTHONDONTWRITEBYTECODE=1 ${A_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()
