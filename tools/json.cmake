# JSON for CMake files: the one writer of the files that tell scripts the
# build's paths.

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
