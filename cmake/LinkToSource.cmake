# Makes LINK a symbolic link to SOURCE (a file or a folder of the source tree), so that the
# program reads, and the user edits and saves, the files under data/ themselves.
# cmake -DSOURCE=<path> -DLINK=<path> -P LinkToSource.cmake
#
# Nothing the user may have changed is lost: a real file or folder already at LINK (the copy
# an earlier build made) is removed only when it holds nothing but copies identical to their
# sources and the model caches the program writes; otherwise it is moved aside to
# LINK.previous and the build says so.
cmake_minimum_required(VERSION 3.25)

# Sets `out` to TRUE when HELD has the same bytes as SOURCE (a file that exists), else FALSE.
function(is_copy held source out)
  set(${out} FALSE PARENT_SCOPE)
  if(EXISTS "${source}" AND NOT IS_DIRECTORY "${source}")
    file(SHA256 "${held}" held_hash)
    file(SHA256 "${source}" source_hash)
    if(held_hash STREQUAL source_hash)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

if(IS_SYMLINK "${LINK}")
  file(READ_SYMLINK "${LINK}" target)
  if(target STREQUAL "${SOURCE}")
    return()
  endif()
  file(REMOVE "${LINK}")
elseif(EXISTS "${LINK}")
  if(IS_DIRECTORY "${LINK}")
    set(only_copies TRUE)
    file(GLOB_RECURSE held RELATIVE "${LINK}" "${LINK}/*")
    foreach(rel IN LISTS held)
      if(NOT rel MATCHES "\\.assbin(\\.digest)?$")
        is_copy("${LINK}/${rel}" "${SOURCE}/${rel}" only_copies)
        if(NOT only_copies)
          break()
        endif()
      endif()
    endforeach()
  else()
    is_copy("${LINK}" "${SOURCE}" only_copies)
  endif()
  if(only_copies)
    file(REMOVE_RECURSE "${LINK}")
  else()
    file(REMOVE_RECURSE "${LINK}.previous")
    file(RENAME "${LINK}" "${LINK}.previous")
    message(WARNING "${LINK} held files that differ from ${SOURCE}; they are kept in ${LINK}.previous. "
                    "The run directory now reads the files under data/ directly.")
  endif()
endif()
file(CREATE_LINK "${SOURCE}" "${LINK}" SYMBOLIC)
