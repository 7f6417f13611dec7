# Test helpers: every directory under tests/unit/ (and tests/interop/, tests/gui/) becomes one
# GoogleTest or Qt Test executable whose cases are registered with ctest under a label.
find_package(GTest REQUIRED)
include(GoogleTest)

function(tarnel_gtest_dir dir label)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  get_filename_component(name ${dir} NAME)
  set(target ${label}_${name})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE tarnel_core GTest::gtest GTest::gtest_main ${ARGN})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    TARNEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TARNEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT 600 ENVIRONMENT "TARNEL_TOOL=$<TARGET_FILE:tarnel>")
  add_dependencies(${target} tarnel)
endfunction()
