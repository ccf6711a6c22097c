# rotalux_library(NAME DIR [DEPS ...]): a static library from every .cpp in src/DIR.
# Globbing keeps the subsystem folders the single place where files are listed.
function(rotalux_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
  # A ui/ subfolder holds the subsystem's Qt dialogs, built into a library of their own.
  list(FILTER srcs EXCLUDE REGEX "/src/${dir}/(.*/)?ui/")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(${name} PRIVATE ${ROTALUX_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# rotalux_tests(DIR LIBS ...): one GoogleTest executable per tests/DIR/*_test.cpp,
# so a broken test file never hides the results of the others.
function(rotalux_tests dir)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  foreach(test_src ${tests})
    get_filename_component(test_name ${test_src} NAME_WE)
    set(target ${dir}_${test_name})
    add_executable(${target} ${test_src})
    target_compile_options(${target} PRIVATE ${ROTALUX_WARNINGS})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${ARGN} rotalux_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    # Files named *_concurrency_test.cpp are the ones the ThreadSanitizer run selects.
    set(labels "")
    if(test_name MATCHES "_concurrency_test$")
      set(labels LABELS concurrency)
    endif()
    # Each property value must be a single list element: the discovery script splits lists,
    # so the second variable goes through ENVIRONMENT_MODIFICATION.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES ${labels}
        ENVIRONMENT "ROTALUX_PROGRAM_DIR=${CMAKE_SOURCE_DIR}/resources"
        ENVIRONMENT_MODIFICATION "ROTALUX_SOURCE_DIR=set:${CMAKE_SOURCE_DIR}")
  endforeach()
endfunction()
