# libmspack, the cabinet decompressor behind the package extractor.
#
# Native builds link Debian's libmspack-dev. The Windows build compiles the library from
# Debian's source package, unpacked by scripts/bootstrap into KY_MSPACK_SOURCE; nothing of it
# is copied into this repository. Only the cabinet decompressor and its three codecs are built.
# Target: ky::mspack.

set(KY_MSPACK_SOURCE /var/cache/ombrix-build/libmspack/libmspack-0.11 CACHE PATH
  "libmspack source tree (Debian source package) for cross builds")

if(TARGET ky_mspack)
  return()
endif()
# Fuzzing instruments the decompressor too, so it is built from source there.
if(KY_FUZZ)
  set(KY_MSPACK_FROM_SOURCE ON)
endif()

if(KY_NATIVE AND NOT KY_MSPACK_FROM_SOURCE)
  find_path(KY_MSPACK_INCLUDE mspack.h REQUIRED)
  find_library(KY_MSPACK_LIBRARY NAMES mspack REQUIRED)
  add_library(ky_mspack INTERFACE)
  target_include_directories(ky_mspack INTERFACE ${KY_MSPACK_INCLUDE})
  target_link_libraries(ky_mspack INTERFACE ${KY_MSPACK_LIBRARY})
else()
  set(dir ${KY_MSPACK_SOURCE}/mspack)
  if(NOT EXISTS ${dir}/cabd.c)
    message(FATAL_ERROR "libmspack sources not found in ${KY_MSPACK_SOURCE} (run scripts/bootstrap)")
  endif()
  set(gen ${CMAKE_BINARY_DIR}/mspack-config)
  file(WRITE ${gen}/config.h.tmp
    "/* Generated for the cross build of libmspack. */\n"
    "#define HAVE_INTTYPES_H 1\n#define HAVE_STDINT_H 1\n#define HAVE_STDIO_H 1\n"
    "#define HAVE_STDLIB_H 1\n#define HAVE_STRING_H 1\n#define HAVE_SYS_STAT_H 1\n"
    "#define HAVE_SYS_TYPES_H 1\n#define HAVE_LIMITS_H 1\n#define STDC_HEADERS 1\n"
    "#define HAVE_FSEEKO 1\n#define SIZEOF_OFF_T 8\n")
  configure_file(${gen}/config.h.tmp ${gen}/config.h COPYONLY)
  add_library(ky_mspack STATIC
    ${dir}/cabd.c ${dir}/mszipd.c ${dir}/qtmd.c ${dir}/lzxd.c ${dir}/system.c)
  target_include_directories(ky_mspack PRIVATE ${gen} PUBLIC ${dir})
  target_compile_definitions(ky_mspack PRIVATE HAVE_CONFIG_H)
  target_compile_options(ky_mspack PRIVATE -w)
  if(KY_WIN32 OR KY_WIN64)
    # The C library's own formatted output (the extractor library has no use for another).
    target_compile_options(ky_mspack PRIVATE -ffunction-sections -fdata-sections -D__USE_MINGW_ANSI_STDIO=0)
  endif()
  set_target_properties(ky_mspack PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(KY_FUZZ)
    target_compile_options(ky_mspack PRIVATE -fsanitize=address,undefined,fuzzer-no-link -g -O1)
  endif()
endif()
# Every user of mspack.h must agree with the library on a 64-bit off_t.
target_compile_definitions(ky_mspack INTERFACE _FILE_OFFSET_BITS=64)
if(NOT KY_NATIVE OR KY_MSPACK_FROM_SOURCE)
  target_compile_definitions(ky_mspack PRIVATE _FILE_OFFSET_BITS=64)
endif()
