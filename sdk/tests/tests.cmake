# The kit's tests: the include against the header through NASM, the header
# in every dialect an author may use, the install, and ./play --module.
# Included from sdk/CMakeLists.txt: the probe is made from the include there.
set(TESTS_SRC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
set(TESTS_BIN ${CMAKE_CURRENT_BINARY_DIR}/tests)
set(probe_asm ${TESTS_BIN}/probe.asm)
set(probe_table ${TESTS_BIN}/probe_table.h)
add_custom_command(OUTPUT ${probe_asm} ${probe_table}
    COMMAND ${PROJECT_PYTHON} ${check_inc} probe ${inc} ${probe_asm} ${probe_table}
    DEPENDS ${inc} ${check_inc} VERBATIM)
add_executable(sdk_probe_test ${TESTS_SRC}/probe_test.cpp ${probe_table})
add_dependencies(sdk_probe_test sdk_include)
target_include_directories(sdk_probe_test PRIVATE ${PROJECT_SOURCE_DIR}/shell/include ${TESTS_BIN})
add_test(NAME sdk.include.nasm_probe
    COMMAND sh -c "\"$1\" -f bin -I \"$2/\" -o probe.bin \"$3\" && \"$4\" probe.bin" probe
            ${NASM} ${KIT} ${probe_asm} $<TARGET_FILE:sdk_probe_test>
    WORKING_DIRECTORY ${TESTS_BIN})

# The header in each dialect: compiler, flags.  header_use.c also checks
# the layout where the language has no static assertions.
set(use ${TESTS_SRC}/header_use.c)
set(inc_dirs -I${PROJECT_SOURCE_DIR}/shell/include)
set(m16 "-m16 -ffreestanding -march=i386")
set(poisoned "-DOWN_TYPES -I${TESTS_SRC}/poisoned")  # fails if <stdint.h> is read
set(modes
    "c89|C|-std=c89"
    "c99|C|-std=c99"
    "c11|C|-std=c11"
    "cxx98|CXX|-x c++ -std=c++98"
    "cxx20|CXX|-x c++ -std=c++20"
    "c89_m16|C|-std=c89 ${m16}"
    "c11_m16|C|-std=c11 ${m16}"
    "cxx20_m16|CXX|-x c++ -std=c++20 ${m16}"
    "no_stdint_c89|C|-std=c89 ${poisoned}"
    "no_stdint_m16|C|-std=c89 ${m16} ${poisoned}"
    "old_compiler|C|-std=c89 -U__GNUC__ ${m16} ${poisoned}")  # the #pragma pack road
foreach(mode IN LISTS modes)
    string(REPLACE "|" ";" mode "${mode}")
    list(GET mode 0 name)
    list(GET mode 1 lang)
    list(GET mode 2 flags)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    add_test(NAME sdk.header.${name}
        COMMAND ${CMAKE_${lang}_COMPILER} ${flags} -pedantic-errors -Wall -Wextra -Werror -fsyntax-only
                ${inc_dirs} ${use})
endforeach()

add_test(NAME sdk.install
    COMMAND ${Python3_EXECUTABLE} ${TESTS_SRC}/install_test.py
            --build-dir ${CMAKE_BINARY_DIR} --source-dir ${PROJECT_SOURCE_DIR} --work ${TESTS_BIN}/install)

foreach(sample asm c)
    add_test(NAME sdk.session.${sample}
        COMMAND ${Python3_EXECUTABLE} ${TESTS_SRC}/module_session_test.py
                --play ${PROJECT_SOURCE_DIR}/play --build-dir ${CMAKE_BINARY_DIR}
                --work ${TESTS_BIN}/sessions --sample ${sample})
    set_tests_properties(sdk.session.${sample} PROPERTIES TIMEOUT 120 LABELS dosbox)
endforeach()
add_test(NAME sdk.play_module_errors
    COMMAND ${Python3_EXECUTABLE} ${TESTS_SRC}/module_session_test.py
            --play ${PROJECT_SOURCE_DIR}/play --build-dir ${CMAKE_BINARY_DIR}
            --work ${TESTS_BIN}/errors --errors)

include(${CMAKE_CURRENT_SOURCE_DIR}/watch/tests/tests.cmake)
