# The CMake side of tools/launchkit.  The project's Python scripts reach the
# package, and each other, through PYTHONPATH: PROJECT_PYTHON runs one at
# configure and build time, project_python_tests() gives a directory's
# tests the same.  The facts are written to GAME_FACTS (JSON, read by the
# page tests); GAME_NAME and GAME_CAPTION are the game's name and the
# prompt's caption, GAME_MODULES the nine module names, GAME_PLAYER_FILES
# the seven files a player gets and GAME_PLAYER_TEXTS those of player/.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(PROJECT_PYTHONPATH ${PROJECT_SOURCE_DIR}/tools)
set(PROJECT_PYTHON ${CMAKE_COMMAND} -E env PYTHONPATH=${PROJECT_PYTHONPATH} ${Python3_EXECUTABLE})

# project_python_tests([PATH folder...]): every test of the calling
# directory gets tools/ and these folders of the tree on PYTHONPATH.  The
# setting is deferred to the end of the directory, so tests added after
# the call get it too.
function(project_python_tests)
  # EVAL, so that the arguments are those of this call, not read at the end.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _launchkit_test_path ${ARGN})")
endfunction()

function(_launchkit_test_path)
  cmake_parse_arguments(arg "" "" "PATH" ${ARGN})
  set(path ${PROJECT_PYTHONPATH})
  foreach(folder IN LISTS arg_PATH)
    string(APPEND path ":${PROJECT_SOURCE_DIR}/${folder}")
  endforeach()
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT PYTHONPATH=${path})
  endif()
endfunction()

# json_string(VAR VALUE): VALUE as a JSON string, for string(JSON ... SET).
function(json_string var value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${var} "\"${value}\"" PARENT_SCOPE)
endfunction()

# json_object(VAR KEY VALUE...): a JSON object for the scripts that read
# the build's paths.  A whole number stays a number; a target's property
# ($<TARGET_PROPERTY:T,P>) of a target already made is read now, so that
# it is quoted like the rest.
function(json_object var)
  set(json "{}")
  while(ARGN)
    list(POP_FRONT ARGN key value)
    if(value MATCHES "^\\$<TARGET_PROPERTY:([^,>]+),([^>]+)>$" AND TARGET ${CMAKE_MATCH_1})
      get_target_property(value ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endif()
    if(NOT value MATCHES "^[0-9]+$")
      json_string(value "${value}")
    endif()
    string(JSON json SET "${json}" "${key}" "${value}")
  endwhile()
  set(${var} "${json}" PARENT_SCOPE)
endfunction()

# Written again whenever the facts or the bundled session change.
set(GAME_FACTS ${CMAKE_BINARY_DIR}/facts.json)
# What the build makes that scripts outside it look for (launchkit.facts.built).
set(GAME_BUILT ${CMAKE_BINARY_DIR}/built.json)
execute_process(COMMAND ${PROJECT_PYTHON} -m launchkit.facts ${GAME_FACTS} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "launchkit.facts could not write ${GAME_FACTS}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/tools/launchkit/facts.py ${PROJECT_SOURCE_DIR}/shell/include/module_names.h
  ${PROJECT_SOURCE_DIR}/modsim/sessions/default.txt)
file(READ ${GAME_FACTS} facts)
string(JSON GAME_NAME GET "${facts}" name)
string(JSON GAME_CAPTION GET "${facts}" caption)
foreach(fact modules player_texts player_files)
  string(TOUPPER "GAME_${fact}" list)
  set(${list} "")
  string(JSON count LENGTH "${facts}" ${fact})
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${facts}" ${fact} ${i})
    list(APPEND ${list} ${name})
  endforeach()
endforeach()

foreach(check order module_names skip path_without import_path)
  add_test(NAME launchkit.${check}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/launchkit/tests/launchkit_test.py ${check})
endforeach()
project_python_tests()
