# The CMake side of tools/launchkit, and the project's one find_package(Python3).
# The project's Python scripts reach the package, and each other, through
# PYTHONPATH: PROJECT_PYTHON runs one at configure and build time,
# project_python() makes such a command with more on PYTHONPATH or in the
# environment, project_python_tests() gives a directory's tests the same.
# The facts are written to GAME_FACTS (JSON, read by the page tests);
# GAME_NAME, GAME_CAPTION, GAME_PUBLISHER and GAME_VERSION are the game's
# name, the prompt's caption, its maker and its version, GAME_MODULES the
# nine module names, GAME_PLAYER_FILES the seven files a player gets and
# GAME_PLAYER_TEXTS those of player/.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(PROJECT_PYTHONPATH ${PROJECT_SOURCE_DIR}/tools)

# _project_pythonpath(VAR folder...): tools/ and these folders of the tree.
function(_project_pythonpath var)
  set(path ${PROJECT_PYTHONPATH})
  foreach(folder IN LISTS ARGN)
    string(APPEND path ":${PROJECT_SOURCE_DIR}/${folder}")
  endforeach()
  set(${var} ${path} PARENT_SCOPE)
endfunction()

# project_python(VAR [PATH folder...] [ENV NAME=VALUE...]): VAR gets a
# command that runs Python with tools/ and these folders of the tree on
# PYTHONPATH and these variables set.
function(project_python var)
  cmake_parse_arguments(arg "" "" "PATH;ENV" ${ARGN})
  _project_pythonpath(path ${arg_PATH})
  set(${var} ${CMAKE_COMMAND} -E env PYTHONPATH=${path} ${arg_ENV} ${Python3_EXECUTABLE} PARENT_SCOPE)
endfunction()
project_python(PROJECT_PYTHON)

# project_python_tests([PATH folder...]): every test of the calling
# directory gets tools/ and these folders of the tree on PYTHONPATH.  The
# setting is deferred to the end of the directory, so tests added after
# the call get it too.
function(project_python_tests)
  # EVAL, so that the arguments are those of this call, not read at the end.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _launchkit_test_path ${ARGN})")
endfunction()

# harness_tests(PREFIX HARNESS [PATH folder...] [ARGS arg...] [RUN arg...]
#               [PROPERTIES name value...]): a test PREFIX.CASE for each case
# that `HARNESS ARGS --list` names at configure, running `HARNESS ARGS RUN
# CASE`, with these properties.  The list is read again when HARNESS changes.
function(harness_tests prefix harness)
  cmake_parse_arguments(arg "" "" "PATH;ARGS;RUN;PROPERTIES" ${ARGN})
  project_python(python PATH ${arg_PATH})
  execute_process(COMMAND ${python} ${harness} ${arg_ARGS} --list
    OUTPUT_VARIABLE cases OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "cannot list the cases of ${harness} ${arg_ARGS}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${harness})
  string(REPLACE "\n" ";" cases "${cases}")
  foreach(case IN LISTS cases)
    add_test(NAME ${prefix}.${case} COMMAND ${Python3_EXECUTABLE} ${harness} ${arg_ARGS} ${arg_RUN} ${case})
    set_tests_properties(${prefix}.${case} PROPERTIES ${arg_PROPERTIES})
  endforeach()
endfunction()

function(_launchkit_test_path)
  cmake_parse_arguments(arg "" "" "PATH" ${ARGN})
  _project_pythonpath(path ${arg_PATH})
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT PYTHONPATH=${path})
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/json.cmake)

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
string(JSON GAME_PUBLISHER GET "${facts}" publisher)
string(JSON GAME_VERSION GET "${facts}" version)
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

add_test(NAME launchkit.json COMMAND ${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/tools/launchkit/tests/json_test.cmake)
foreach(check order module_names skip path_without import_path)
  add_test(NAME launchkit.${check}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/launchkit/tests/launchkit_test.py ${check})
endforeach()
project_python_tests()
