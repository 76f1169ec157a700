# One fuzzer per texture reader, linked against the reader sources compiled with
# fuzzing instrumentation and ASan/UBSan. Expects ENGINE_SOURCE_DIR (repository root).
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
check_cxx_source_compiles(
  "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }"
  TEXTURE_FUZZ_LIBFUZZER_WORKS)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT TEXTURE_FUZZ_LIBFUZZER_WORKS)
  message(STATUS "Texture fuzzers: this clang has no libFuzzer runtime, not built")
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(TEXTURE_FUZZ_DIRECTX REQUIRED IMPORTED_TARGET DirectX-Headers)

set(fuzz_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
file(GLOB texture_sources CONFIGURE_DEPENDS ${ENGINE_SOURCE_DIR}/texture/*.cpp)
add_library(texture_fuzz_readers STATIC ${texture_sources})
target_include_directories(texture_fuzz_readers PUBLIC ${ENGINE_SOURCE_DIR} ${ENGINE_SOURCE_DIR}/texture/include)
target_link_libraries(texture_fuzz_readers PUBLIC PkgConfig::TEXTURE_FUZZ_DIRECTX)
target_compile_options(texture_fuzz_readers PUBLIC ${fuzz_flags} PRIVATE -fsanitize=fuzzer-no-link)

foreach(reader dds hdr tga wic)
  add_executable(texture_fuzz_${reader} ${CMAKE_CURRENT_LIST_DIR}/fuzz_${reader}.cpp)
  target_link_libraries(texture_fuzz_${reader} PRIVATE texture_fuzz_readers)
  target_compile_options(texture_fuzz_${reader} PRIVATE -fsanitize=fuzzer)
  target_link_options(texture_fuzz_${reader} PRIVATE -fsanitize=fuzzer ${fuzz_flags})
endforeach()
