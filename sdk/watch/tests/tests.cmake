# The watch's DOSBox cases, with the real shells, the shell tests' module
# fixture and their DOSBox runner.  Included from sdk/tests/tests.cmake.
set(WATCH_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/watch/tests)
set(probe_com ${CMAKE_CURRENT_BINARY_DIR}/WPROBE.COM)
add_custom_command(OUTPUT ${probe_com}
    COMMAND ${NASM} -f bin -o ${probe_com} ${WATCH_TESTS}/probe.asm
    DEPENDS ${WATCH_TESTS}/probe.asm VERBATIM)
set(leftover_com ${CMAKE_CURRENT_BINARY_DIR}/LEFTOVER.COM)
add_custom_command(OUTPUT ${leftover_com}
    COMMAND ${NASM} -f bin -o ${leftover_com} ${WATCH_TESTS}/leftover.asm
    DEPENDS ${WATCH_TESTS}/leftover.asm VERBATIM)
set(clock_com ${CMAKE_CURRENT_BINARY_DIR}/CLOCK.COM)
add_custom_command(OUTPUT ${clock_com}
    COMMAND ${NASM} -f bin -o ${clock_com} ${WATCH_TESTS}/clock.asm
    DEPENDS ${WATCH_TESTS}/clock.asm VERBATIM)
set(reenter_com ${CMAKE_CURRENT_BINARY_DIR}/REENTER.COM)
add_custom_command(OUTPUT ${reenter_com}
    COMMAND ${NASM} -f bin -o ${reenter_com} ${WATCH_TESTS}/reenter.asm
    DEPENDS ${WATCH_TESTS}/reenter.asm VERBATIM)
add_custom_target(sdk_watch_fixtures ALL DEPENDS ${probe_com} ${leftover_com} ${clock_com} ${reenter_com})

# The shells and fixtures come from the DOSBox cases' own file; this one
# adds what only the watch's cases use.
set(shell_paths ${CMAKE_BINARY_DIR}/dostest/dosbox_paths.json)
set(watch_paths ${CMAKE_CURRENT_BINARY_DIR}/watch_paths.json)
json_object(paths
  modsim $<TARGET_PROPERTY:modsim,COM_PATH> watch ${KIT}/WATCH.COM
  matchasm ${KIT}/samples/MATCHASM.COM matchc ${KIT}/samples/MATCHC.COM
  probe ${probe_com} leftover ${leftover_com} reenter ${reenter_com} header ${header} sample_script ${TESTS_SRC}/sample_session.txt)
file(GENERATE OUTPUT ${watch_paths} CONTENT "${paths}\n")

set(watch_harness ${WATCH_TESTS}/watch_cases.py)
# It reaches the shell cases beside dosbox_run.py.
set(watch_run PATH dostest RUN --paths ${shell_paths} --paths ${watch_paths})
harness_tests(sdk.watch ${watch_harness} ${watch_run} PROPERTIES LABELS dosbox TIMEOUT 120)

# Those that fit a real DOS again on FreeDOS under QEMU.
harness_tests(freedos.sdk.watch ${watch_harness} ARGS --machine freedos ${watch_run} PROPERTIES LABELS freedos TIMEOUT 240)

# The module-switch ratio with the watch, beside bench.module_switch.
add_test(NAME sdk.watch.bench
    COMMAND ${Python3_EXECUTABLE} ${WATCH_TESTS}/watch_bench.py ${CMAKE_BINARY_DIR}/bench/bench_paths.json
            ${KIT}/WATCH.COM ${clock_com})
set_tests_properties(sdk.watch.bench PROPERTIES LABELS bench TIMEOUT 200)
