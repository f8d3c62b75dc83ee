# SPDX-License-Identifier: MIT
# The packages target's one command (cmake -DBUILD=FOLDER -P pack.cmake):
# cpack makes the build's packages in FOLDER/packages, emptied first, as
# root owns every file in them, under fakeroot for a user who is not root.
# scripts/build-packages, checked or not, and the package test's setup make
# them so, and no other way.
file(REMOVE_RECURSE ${BUILD}/packages)
execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
set(as_root "")
if(NOT user STREQUAL "0")
  find_program(fakeroot fakeroot REQUIRED)
  set(as_root ${fakeroot})
endif()
execute_process(COMMAND ${as_root} cpack --config ${BUILD}/CPackConfig.cmake -B ${BUILD}/packages
  WORKING_DIRECTORY ${BUILD} COMMAND_ERROR_IS_FATAL ANY)
# cpack's own working tree, which no package needs: the folder holds the
# packages alone.
file(REMOVE_RECURSE ${BUILD}/packages/_CPack_Packages)
