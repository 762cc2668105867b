# GAME_WEB_MODULES in a real configure step: a folder that lacks gam.dat
# stops it with that name, and one with all nine (any case) is taken, its
# web ZIP named as the game's, not as a demo.
#   cmake -DROOT=... -DWORK=... -DPACKAGE=... -P modules_test.cmake
set(names cred.dat LAN.DAT fli.dat GG.DAT qf.dat Calib.Exe res.dat CU.DAT)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/modules")
foreach(name IN LISTS names)
  file(WRITE "${WORK}/modules/${name}" "${name}")
endforeach()

function(configure expect_ok)
  file(REMOVE_RECURSE "${WORK}/build")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${ROOT}" -B "${WORK}/build" "-DGAME_WEB_MODULES=${WORK}/modules"
                          -DGAME_BUNDLE_DOSBOX=OFF
                  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(out "${out}${err}" PARENT_SCOPE)
  if(expect_ok AND failed)
    message(FATAL_ERROR "configure failed with all nine modules:\n${out}${err}")
  elseif(NOT expect_ok AND NOT failed)
    message(FATAL_ERROR "configure went through without gam.dat")
  endif()
endfunction()

configure(FALSE)
string(REGEX REPLACE "[ \n]+" " " flat "${out}")  # CMake wraps its messages
if(NOT flat MATCHES "GAME_WEB_MODULES: [^ ]*/modules has no gam\\.dat \\(")
  message(FATAL_ERROR "the error does not name gam.dat alone:\n${out}")
endif()

file(WRITE "${WORK}/modules/gam.dat" "gam.dat")
configure(TRUE)
file(STRINGS "${WORK}/build/CMakeCache.txt" path REGEX "^GAME_WEB_LAYOUT:")
string(REGEX REPLACE "^[^=]*=" "" path "${path}")
file(READ "${path}" layout)
foreach(name IN LISTS names ITEMS gam.dat)
  string(TOUPPER "${name}" upper)
  string(JSON taken ERROR_VARIABLE why GET "${layout}" modules ${upper})
  if(NOT taken STREQUAL "${WORK}/modules/${name}")
    message(FATAL_ERROR "layout.json does not take ${name}:\n${layout}")
  endif()
endforeach()
include("${WORK}/build/CPackConfig.cmake")
if(NOT CPACK_ARCHIVE_WEB_FILE_NAME STREQUAL "${PACKAGE}-web")
  message(FATAL_ERROR "the web ZIP is ${CPACK_ARCHIVE_WEB_FILE_NAME}.zip, not ${PACKAGE}-web.zip")
endif()
file(REMOVE_RECURSE "${WORK}")
