# engine_options: warnings and the repository root as the include root, so that
# engine code includes "events/EventManager.h", "d3d12/Device.h" and so on.
add_library(engine_options INTERFACE)
target_compile_options(engine_options INTERFACE -Wall -Wextra)
target_include_directories(engine_options INTERFACE ${CMAKE_SOURCE_DIR})

# engine_library(NAME DEPS dep...)
# One static library per folder, made of every .cpp in that folder (and its
# subfolders given with SUBDIRS). While a folder has no sources yet it is an
# interface library, so dependants can already name it.
# INCLUDE_DIRS are added for dependants (for example a folder of Windows-style
# headers such as <windows.h>); EXCLUDE lists file names left out of the glob.
function(engine_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SUBDIRS;INCLUDE_DIRS;EXCLUDE" ${ARGN})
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
    target_include_directories(${name} PUBLIC ${ARG_INCLUDE_DIRS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE engine_options ${ARG_DEPS})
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
