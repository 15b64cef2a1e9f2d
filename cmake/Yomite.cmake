# Helpers shared by every folder's CMakeLists.

add_library(yomite_warnings INTERFACE)
target_compile_options(yomite_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)

# yomite_library(NAME [DIRS dir ...] [DEPS ...] [PRIVATE_DEPS ...])
# A static library of every .cpp directly inside the DIRS (default: the current folder).
function(yomite_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(patterns)
  foreach(dir ${ARG_DIRS})
    list(APPEND patterns ${dir}/*.cpp ${dir}/*.c)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${patterns})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} yomite_warnings)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# yomite_tests(FOLDER [NAME name] [LABEL label] [DEPS ...])
# tests/FOLDER/*_test.cpp form one test program labelled LABEL (default FOLDER); files
# named *_mt_test.cpp exercise threads and form a second program labelled
# LABEL-threaded, which the ThreadSanitizer build runs alone. *_fixture.cpp files are
# shared helpers linked into both.
function(yomite_tests folder)
  cmake_parse_arguments(ARG "" "NAME;LABEL" "DEPS" ${ARGN})
  if(NOT ARG_NAME)
    set(ARG_NAME ${folder})
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL ${folder})
  endif()
  include(GoogleTest)
  file(GLOB all_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  file(GLOB mt_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_mt_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_fixture.cpp)
  set(plain_tests ${all_tests})
  if(mt_tests)
    list(REMOVE_ITEM plain_tests ${mt_tests})
  endif()
  if(plain_tests AND NOT YOMITE_THREADED_ONLY)
    _yomite_test_program(${ARG_NAME}_tests "${plain_tests};${helpers}" "${ARG_LABEL}" "${ARG_DEPS}")
  endif()
  if(mt_tests)
    # One label, since a list does not survive the test discovery; label filters are
    # regular expressions, so both "threaded" and the folder's label select it.
    _yomite_test_program(${ARG_NAME}_mt_tests "${mt_tests};${helpers}" "${ARG_LABEL}-threaded" "${ARG_DEPS}")
    add_dependencies(yomite_threaded_tests ${ARG_NAME}_mt_tests)
  endif()
endfunction()

# yomite_shared_fixtures(FOLDER source ...)
# Links fixtures of other folders (tests/<folder>/<name>_fixture.cpp, named relative to
# tests/) into FOLDER's test programs, where its tests run on another folder's set-up.
function(yomite_shared_fixtures folder)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  foreach(target ${folder}_tests ${folder}_mt_tests)
    if(TARGET ${target})
      target_sources(${target} PRIVATE ${ARGN})
    endif()
  endforeach()
endfunction()

function(_yomite_test_program target sources labels deps)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${deps} GTest::gtest GTest::gmock GTest::gtest_main yomite_warnings)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE YOMITE_TEST_DATA="${YOMITE_TEST_DATA}")
  gtest_discover_tests(${target} PROPERTIES LABELS "${labels}" DISCOVERY_TIMEOUT 60)
  set_property(GLOBAL APPEND PROPERTY YOMITE_TEST_PROGRAMS ${target})
endfunction()

# What every test runs with, however ctest is started (with or without a preset): no sound
# card, no display, and a ThreadSanitizer report stops the program.
set(YOMITE_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen" "SDL_AUDIODRIVER=dummy"
    "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")

# yomite_test_program_environment(PROGRAM [ENVIRONMENT entry ...] [PROPERTIES name value ...])
# NAME=value entries one test program's tests run with over YOMITE_TEST_ENVIRONMENT (the
# later entry of a name wins), and other test properties of its tests.
function(yomite_test_program_environment program)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT;PROPERTIES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY YOMITE_TEST_ENVIRONMENT_${program} ${ARG_ENVIRONMENT})
  set_property(GLOBAL APPEND PROPERTY YOMITE_TEST_PROPERTIES_${program} ${ARG_PROPERTIES})
endfunction()

# Gives every discovered test of the folder's test programs YOMITE_TEST_ENVIRONMENT and its
# program's own entries. Called once, after the last yomite_tests: the discovery flattens
# list-valued PROPERTIES, so the environment is set by a script ctest runs after it has read
# the discovered tests.
function(yomite_test_environment)
  get_property(programs GLOBAL PROPERTY YOMITE_TEST_PROGRAMS)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/yomite_test_environment.cmake")
  set(text "")
  foreach(program ${programs})
    get_property(own GLOBAL PROPERTY YOMITE_TEST_ENVIRONMENT_${program})
    get_property(properties GLOBAL PROPERTY YOMITE_TEST_PROPERTIES_${program})
    set(environment ${YOMITE_TEST_ENVIRONMENT} ${own})
    list(JOIN properties " " properties)
    string(APPEND text "if(${program}_TESTS)\n"
           "  set_tests_properties(\${${program}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\" ${properties})\n"
           "endif()\n")
  endforeach()
  file(WRITE ${script} "${text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# Programs whose sources are <name>_<suffix>.cpp files of one folder, each linking the
# libraries listed in <name>.deps beside it (one per line): the benchmarks and fuzz targets.
function(yomite_programs_from_folder suffix prefix)
  cmake_parse_arguments(ARG "" "" "LIBS;OPTIONS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_${suffix}.cpp)
  foreach(src ${srcs})
    get_filename_component(name ${src} NAME_WE)
    string(REGEX REPLACE "_${suffix}$" "" name ${name})
    add_executable(${prefix}_${name} ${src})
    target_include_directories(${prefix}_${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${prefix}_${name} PRIVATE ${ARG_LIBS} yomite_warnings)
    target_compile_options(${prefix}_${name} PRIVATE ${ARG_OPTIONS})
    target_link_options(${prefix}_${name} PRIVATE ${ARG_OPTIONS})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.deps)
      file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.deps deps)
      target_link_libraries(${prefix}_${name} PRIVATE ${deps})
    endif()
  endforeach()
endfunction()
