# Helpers that give every folder the same shape: one library target from the
# folder's sources, one test program from tests/<folder>/.

set(KELT_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference
    -Wimplicit-fallthrough -Werror=return-type)

# kelt_library(<name> [SHARED] [SUBDIRS <folders...>] [DEPS <targets...>])
# Builds lib <name> from every .cpp directly in the calling folder and in the
# listed sub-folders, which only sort the folder's files by topic.
function(kelt_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SUBDIRS;DEPS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(subdir IN LISTS ARG_SUBDIRS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${subdir}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(NOT sources)
    # Headers only, so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  if(ARG_SHARED)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${KELT_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kelt_tests(<name> [SUBDIRS <folders...>] [DEPS <targets...>])
# Builds the test program <name> from every .cpp in the calling folder and in the
# listed sub-folders, and registers each test case with CTest.
function(kelt_tests name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(subdir IN LISTS ARG_SUBDIRS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${subdir}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${KELT_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kelt_test_main GTest::gmock)
  # Each test case runs in a process of its own. A position-dependent program
  # starts without relocating its data first: under AddressSanitizer, whose
  # globals carry relocated descriptions, that was a third of every start.
  target_link_options(${name} PRIVATE -no-pie)
  # Labelled with the program's name, so that a run can pick one program's tests.
  set(properties TIMEOUT 120 LABELS ${name})
  if(KELT_SANITIZE STREQUAL "thread")
    # Instrumented programs run several times slower. The reports that are not
    # races of this program are suppressed (cmake/tsan.supp says why).
    list(APPEND properties TIMEOUT 600 ENVIRONMENT_MODIFICATION
      "TSAN_OPTIONS=string_append: suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
