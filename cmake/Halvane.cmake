# Shared build helpers.

macro(halvane_optional_subdir dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

# Warnings, and the shared precompiled Qt header for one target. With ccache the
# precompiled headers are left out: ccache cannot reuse a compile that reads a
# .gch made in another build folder, while it can reuse every plain compile.
if(NOT DEFINED HALVANE_NO_PCH AND HALVANE_CCACHE)
  set(HALVANE_NO_PCH ON)
endif()
function(halvane_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  get_target_property(_type ${target} TYPE)
  if(NOT HALVANE_NO_PCH)
    get_target_property(_libs ${target} LINK_LIBRARIES)
    if("Qt6::Widgets" IN_LIST _libs)
      target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_widgets.h)
    else()
      target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_core.h)
    endif()
  endif()
endfunction()

# halvane_library(name SOURCES ... LIBS ...): a static library whose public
# include root is the folder above it, so headers are included as "netlib/api/NetLib.h".
function(halvane_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  halvane_target_defaults(${name})
endfunction()

# halvane_test(name [GUI] SOURCES ... LIBS ...): one GoogleTest program, one CTest entry.
# GUI tests run with a QApplication on the offscreen platform; others with QCoreApplication;
# OWN_MAIN: the test's sources bring their own main.
# Every test gets its own configuration and data folders so it never touches the user's,
# and its simulated motors start from their scenario, not from what an earlier test left.
# Every test sees only the fonts of the packages the scripts install (scripts/fonts.conf), so the
# windows are measured and drawn the same whatever other fonts the machine has.
function(halvane_test name)
  cmake_parse_arguments(A "GUI;OWN_MAIN" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_OWN_MAIN)
  elseif(A_GUI)
    target_link_libraries(${name} PRIVATE halvane_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE halvane_test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  halvane_target_defaults(${name})
  add_test(NAME ${name} COMMAND ${name})
  set(_home ${CMAKE_BINARY_DIR}/testhome/${name})
  # Qt makes the runtime folder itself (private to the user), but only inside a home that exists.
  file(MAKE_DIRECTORY ${_home})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FONTCONFIG_FILE=${PROJECT_SOURCE_DIR}/scripts/fonts.conf;HOME=${_home};XDG_CONFIG_HOME=${_home}/config;XDG_DATA_HOME=${_home}/data;XDG_CACHE_HOME=${_home}/cache;XDG_RUNTIME_DIR=${_home}/runtime;HALVANE_SCREENS=${CMAKE_BINARY_DIR}/screens;HALVANE_SIM=;HALVANE_SIM_FRESH=1;QT_LOGGING_RULES=*.debug=false")
endfunction()
