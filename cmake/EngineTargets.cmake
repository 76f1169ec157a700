# engine_options: warnings and the repository root as the include root, so that
# engine code includes "events/EventManager.h", "d3d12/Device.h" and so on.
add_library(engine_options INTERFACE)
target_compile_options(engine_options INTERFACE -Wall -Wextra)
target_include_directories(engine_options INTERFACE ${CMAKE_SOURCE_DIR})

# engine_library(NAME DEPS dep... [PRIVATE_DEPS dep...])
# One static library per folder, made of every .cpp in that folder (and its
# subfolders given with SUBDIRS). While a folder has no sources yet it is an
# interface library, so dependants can already name it.
# INCLUDE_DIRS are added for dependants (for example a folder of Windows-style
# headers such as <windows.h>); EXCLUDE lists file names left out of the glob.
# PRIVATE_DEPS are linked without handing their include paths on: the stand-ins
# under platform/ name SDL2, Vulkan and SDL2_mixer there, so that the engine
# libraries above them never see those headers.
function(engine_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;SUBDIRS;INCLUDE_DIRS;EXCLUDE" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${excluded}$")
  endforeach()
  list(TRANSFORM ARG_INCLUDE_DIRS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC engine_options ${ARG_DEPS})
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
    target_include_directories(${name} PUBLIC ${ARG_INCLUDE_DIRS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE engine_options ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
    target_include_directories(${name} INTERFACE ${ARG_INCLUDE_DIRS})
  endif()
endfunction()

# engine_copy_to_run_dir(TARGET files... [DESTINATION subdir])
# Copies files into the run directory whenever they change.
function(engine_copy_to_run_dir target)
  cmake_parse_arguments(ARG "" "DESTINATION;BASE" "FILES" ${ARGN})
  set(outputs)
  foreach(file IN LISTS ARG_FILES)
    if(ARG_BASE)
      file(RELATIVE_PATH rel ${ARG_BASE} ${file})
    else()
      get_filename_component(rel ${file} NAME)
    endif()
    if(ARG_DESTINATION)
      set(out ${ENGINE_RUN_DIR}/${ARG_DESTINATION}/${rel})
    else()
      set(out ${ENGINE_RUN_DIR}/${rel})
    endif()
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${out}
      DEPENDS ${file} VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

# engine_check_platform_seam(FOLDERS folder...)
# A build step that fails when a source in the given engine folders includes a header
# that only the stand-ins under platform/ may use (see cmake/CheckPlatformSeam.cmake).
# It runs again whenever one of those sources changes.
function(engine_check_platform_seam)
  cmake_parse_arguments(ARG "" "" "FOLDERS" ${ARGN})
  set(patterns)
  foreach(folder IN LISTS ARG_FOLDERS)
    list(APPEND patterns ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h
                         ${CMAKE_SOURCE_DIR}/${folder}/*.hpp ${CMAKE_SOURCE_DIR}/${folder}/*.inl)
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  set(stamp ${CMAKE_BINARY_DIR}/platform_seam.stamp)
  set(script ${CMAKE_SOURCE_DIR}/cmake/CheckPlatformSeam.cmake)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} "-DFOLDERS=${ARG_FOLDERS}" -DSTAMP=${stamp}
            -P ${script}
    DEPENDS ${sources} ${script}
    COMMENT "Checking that engine code includes no stand-in headers"
    VERBATIM)
  add_custom_target(platform_seam_check ALL DEPENDS ${stamp})
endfunction()
