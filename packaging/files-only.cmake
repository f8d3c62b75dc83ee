# SPDX-License-Identifier: MIT
# Run by cpack once it has made a .tar.gz: the same archive without its
# folders' entries, so that tar, unpacking it over folders that exist
# (/usr/local), leaves those as they are, and makes the missing ones as
# mkdir -p and install -d do, with the group of a set-group-ID parent.
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  set(work ${archive}.files)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive} WORKING_DIRECTORY ${work}
    COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${work} ${work}/*)
  list(SORT files)
  list(JOIN files "\n" listed)
  file(WRITE ${work}.list "${listed}\n")
  string(REGEX REPLACE "\\.gz$" "" tar ${archive})
  file(REMOVE ${archive})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${tar} --format=gnutar
    --files-from=${work}.list WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND gzip -9n ${tar} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${work} ${work}.list)
endforeach()
