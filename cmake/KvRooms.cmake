# One static library per room, kestrov_<room>, and one per room's widgets,
# kestrov_<room>_ui. A library links only the rooms below it (see
# tools/check_layers.py for the order), so a call into a higher room has no
# definition to link against and an include of one is refused by the check.

# kv_room(<room> <libraries below it...>): every <room>/*.cpp.
function(kv_room room)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${room}/*.cpp ${CMAKE_SOURCE_DIR}/${room}/*.h)
  add_library(kestrov_${room} STATIC ${sources})
  target_include_directories(kestrov_${room} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(kestrov_${room} PUBLIC ${ARGN})
  kv_room_fuzz_flags(kestrov_${room})
endfunction()

# kv_room_ui(<room> <libraries below it...>): every <room>/ui/*.cpp except the
# program's main; the room's own library comes with it.
function(kv_room_ui room)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${room}/ui/*.cpp ${CMAKE_SOURCE_DIR}/${room}/ui/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(kestrov_${room}_ui STATIC ${sources})
  target_link_libraries(kestrov_${room}_ui PUBLIC kestrov_${room} ${ARGN})
endfunction()

# The readers of outside input are fuzzed through the rooms' libraries: they get the
# coverage instrumentation the fuzzer steers by.
function(kv_room_fuzz_flags target)
  if(KV_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link -fsanitize=address,undefined
                                             -fno-sanitize-recover=undefined)
  endif()
endfunction()
