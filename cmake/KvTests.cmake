# kv_add_tests(<libs...>): every test_*.cpp in the calling folder becomes its
# own test executable (so one broken file does not stop the others).
function(kv_add_tests)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  get_filename_component(room ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(target ${room}_${name})
    add_executable(${target} ${src} ${KV_TEST_EXTRA_SOURCES})
    set(libs ${ARGN})
    # Widget tests (test_ui_*.cpp) also get the widgets and Qt Test.
    if(name MATCHES "^test_ui_" AND TARGET kestrov_ui)
      list(APPEND libs kestrov_ui Qt6::Test)
    endif()
    target_link_libraries(${target} PRIVATE ${libs} GTest::gtest GTest::gtest_main GTest::gmock)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${target} PRIVATE KV_PEERS_DIR="${CMAKE_SOURCE_DIR}/tests/peers"
      KV_BUILD_DIR="${CMAKE_BINARY_DIR}" KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 600 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
endfunction()
