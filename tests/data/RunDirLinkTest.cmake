# The run directory's links to data/, as the build makes them (cmake/LinkToSource.cmake): what is
# saved through the run directory lands in the source file and survives the next build; a run
# directory an earlier build filled with copies is replaced by the link, and copies the user
# changed there are kept aside.
# cmake -DSCRIPT=<LinkToSource.cmake> -DWORK=<scratch folder> -P RunDirLinkTest.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
set(source "${WORK}/source")
set(run "${WORK}/run")
file(MAKE_DIRECTORY "${source}/data/actors" "${run}")
file(WRITE "${source}/main_menu.xml" "<World>as generated</World>")
file(WRITE "${source}/data/actors/box.xml" "<Actor/>")

function(build_links)
  foreach(pair "main_menu.xml;main_menu.xml" "data;data")
    list(GET pair 0 from)
    list(GET pair 1 to)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${source}/${from} -DLINK=${run}/${to} -P ${SCRIPT}
                    RESULT_VARIABLE result ERROR_VARIABLE said)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "the link step failed for ${to}: ${said}")
    endif()
    set(said "${said}" PARENT_SCOPE)
  endforeach()
endfunction()

function(expect_text file expected)
  file(READ "${file}" text)
  if(NOT text STREQUAL expected)
    message(FATAL_ERROR "${file} holds \"${text}\", expected \"${expected}\"")
  endif()
endfunction()

# The first build links; a save writes through the link into the source file.
build_links()
if(NOT IS_SYMLINK "${run}/main_menu.xml" OR NOT IS_SYMLINK "${run}/data")
  message(FATAL_ERROR "the run directory holds copies, not links")
endif()
file(WRITE "${run}/main_menu.xml" "<World>saved tuning</World>")
file(WRITE "${run}/data/actors/box.xml" "<Actor type=\"edited\"/>")
expect_text("${source}/main_menu.xml" "<World>saved tuning</World>")

# The next build changes nothing of it.
build_links()
expect_text("${source}/main_menu.xml" "<World>saved tuning</World>")
expect_text("${source}/data/actors/box.xml" "<Actor type=\"edited\"/>")

# An earlier build's copies: unchanged ones (and model caches) are simply replaced by the link...
file(REMOVE "${run}/data")
file(MAKE_DIRECTORY "${run}/data/actors")
file(COPY "${source}/data/actors/box.xml" DESTINATION "${run}/data/actors")
file(WRITE "${run}/data/actors/box.assbin" "cache")
build_links()
if(NOT IS_SYMLINK "${run}/data" OR EXISTS "${run}/data.previous")
  message(FATAL_ERROR "a folder of unchanged copies was not simply replaced by the link")
endif()

# ...and a copy the user changed is kept aside, with a warning.
file(REMOVE "${run}/main_menu.xml")
file(WRITE "${run}/main_menu.xml" "<World>edited in the old copy</World>")
build_links()
expect_text("${run}/main_menu.xml.previous" "<World>edited in the old copy</World>")
expect_text("${source}/main_menu.xml" "<World>saved tuning</World>")
if(NOT IS_SYMLINK "${run}/main_menu.xml")
  message(FATAL_ERROR "the changed copy was not replaced by the link")
endif()
