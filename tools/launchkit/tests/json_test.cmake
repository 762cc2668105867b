# json_object: keys and values as given, a path with " and \ and blanks
# whole, a whole number as a number, the property of a target not made
# yet left for file(GENERATE).
#   cmake -P json_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../json.cmake)
set(odd [[C:\a "b" c]])
json_object(json path "${odd}" loops 800 name "Pitchcraft Glorymen" later $<TARGET_PROPERTY:nothing,P>)
set(faults)
foreach(case "path;${odd}" "name;Pitchcraft Glorymen" "later;$<TARGET_PROPERTY:nothing,P>")
  list(GET case 0 key)
  list(GET case 1 want)
  string(JSON got ERROR_VARIABLE why GET "${json}" ${key})
  if(NOT got STREQUAL want)
    list(APPEND faults "${key}: ${got} ${why}, not ${want}")
  endif()
endforeach()
string(JSON type TYPE "${json}" loops)
if(NOT type STREQUAL "NUMBER")
  list(APPEND faults "loops is a ${type}")
endif()
if(faults)
  message(FATAL_ERROR "json_object gave ${json}:\n${faults}")
endif()
