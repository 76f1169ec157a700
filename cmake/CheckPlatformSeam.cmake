# Fails when an engine source (a folder above platform/) includes a header that only the
# Linux stand-ins may use: SDL2, SDL2_mixer, Vulkan, X11, the Dear ImGui SDL2 backend,
# the stand-ins' own bridges and internals, or the WSL adapter headers behind them.
# Engine code is Windows code: it includes <windows.h>, <wrl/client.h>, <d3d12.h> and so on,
# and the stand-ins supply those names on Linux.
#
# cmake -DSOURCE_DIR=<repo> -DFOLDERS="app;events;..." -DSTAMP=<file> -P CheckPlatformSeam.cmake

set(forbidden_regex
  "^[ \t]*#[ \t]*include[ \t]*[<\"](SDL[^/]*\\.h|SDL2/[^>\"]*|vulkan/[^>\"]*|X11/[^>\"]*|xcb/[^>\"]*|imgui_impl_sdl[^>\"]*|Win32Bridge\\.h|wsl/[^>\"]*|platform/[^>\"]*)[>\"]")

set(violations "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h
                            ${SOURCE_DIR}/${folder}/*.hpp ${SOURCE_DIR}/${folder}/*.inl)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} lines REGEX "#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "${forbidden_regex}")
        file(RELATIVE_PATH rel ${SOURCE_DIR} ${source})
        string(APPEND violations "  ${rel}: ${CMAKE_MATCH_1}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Engine code above platform/ includes stand-in headers (SDL2, Vulkan, X11, "
                      "the ImGui SDL2 backend or platform internals):\n${violations}"
                      "Include the Windows header instead; the stand-ins under platform/ supply it on Linux.")
endif()
file(TOUCH ${STAMP})
