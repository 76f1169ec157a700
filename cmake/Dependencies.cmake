# Every dependency is a Debian package; scripts/install-deps installs them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(ASSIMP REQUIRED IMPORTED_TARGET assimp)
pkg_check_modules(VULKAN REQUIRED IMPORTED_TARGET vulkan)
pkg_check_modules(DIRECTX_HEADERS REQUIRED IMPORTED_TARGET DirectX-Headers)
find_package(Threads REQUIRED)
# JSON reading (header only): the look at glTF models before Assimp reads them.
find_package(nlohmann_json 3 REQUIRED)

# Dear ImGui: Debian ships the core as a static library and the SDL2 platform
# backend as source; platform/imgui compiles the backend from where the package puts it.
find_library(IMGUI_LIBRARY imgui REQUIRED)
# The core's font baking uses stb_truetype and stb_rect_pack from Debian's libstb; only that
# member of the static archive is pulled in.
find_library(IMGUI_STB_LIBRARY NAMES libstb.a REQUIRED)
set(IMGUI_INCLUDE_DIR /usr/include/imgui)
set(IMGUI_SDL2_BACKEND_SOURCE /usr/share/doc/libimgui-dev/examples/backends/imgui_impl_sdl.cpp)

find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)

if(ENGINE_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ENGINE_BENCH)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    set(ENGINE_BENCH OFF)
  endif()
endif()
