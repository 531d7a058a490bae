# varnel_add_test_suite(NAME SOURCES ... LIBS ...): one GoogleTest executable per
# source folder, every test registered with CTest under the label NAME.
function(varnel_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # The source tree, for the tests that read it: found by default however
  # the executable is run (VARNEL_SOURCE_DIR may name another).
  # A failing test leaves what it made for a look below the build folder,
  # never in the folder the executable was started from.
  target_compile_definitions(${name} PRIVATE VARNEL_SOURCE_TREE="${PROJECT_SOURCE_DIR}"
                                             VARNEL_TEST_BUILD_FOLDER="${CMAKE_CURRENT_BINARY_DIR}")
  # Listing the tests is quick; the limit is for a busy machine's sanitizer
  # build. Each test carries its executable's name as its label, so that
  # `ctest -L NAME` runs the one suite. A parameterised test is named by its
  # suite's name generator alone, never by a dump of its parameter's bytes.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 300 NO_PRETTY_VALUES PROPERTIES LABELS ${name})
  # A suite that is not built is left out of CTest's list, not shown as a
  # failing placeholder: its tests are read only once its executable exists.
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(POP_BACK includes discovered)
  set(if_built "${CMAKE_CURRENT_BINARY_DIR}/${name}_if_built.cmake")
  file(GENERATE OUTPUT ${if_built}
    CONTENT "if(EXISTS [==[$<TARGET_FILE:${name}>]==])\n  include([==[${discovered}]==])\nendif()\n")
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${includes} ${if_built})
endfunction()

# varnel_test_sources(VAR FOLDER...): the *_test.cpp files of the given
# folders (relative to the calling CMakeLists.txt), one room each.
function(varnel_test_sources var)
  set(sources)
  foreach(folder ${ARGN})
    file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
    list(APPEND sources ${folder_sources})
  endforeach()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()
