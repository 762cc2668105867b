# Read by cpack for each of its generators.  The installer is one piece:
# the player's folder as `cmake --install` lays it out, with the file list
# the uninstaller deletes by.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_MONOLITHIC_INSTALL ON)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-setup)
endif()
