# One library per concern: every .cpp in a module folder (not its tests) is compiled
# into it, so adding a file needs no edit here. A folder without sources yet gives an
# interface library, so dependants can already name it.
include(GoogleTest)

function(orv_library name dir)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.h$")
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest binary per tests folder; each of its tests carries the CTest label.
# Every test binary runs in a private, throw-away home (see testing/test_main.cpp).
# RESOURCE_LOCK: a resource of the whole machine the binary's tests use, so they run one at a time.
function(orv_tests target label dir)
  cmake_parse_arguments(ARG "QT" "RESOURCE_LOCK" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(NOT cpp)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} orv_test_main)
  target_compile_definitions(${target} PRIVATE
    ORV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data"
    ORV_BUILD_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
  set(lock)
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${label} TIMEOUT 600
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${lock})
endfunction()

# A shared library with a C boundary, built from every .c/.cpp in dir:
#   orv_shared_library(orvdl library VERSION_SCRIPT library/orvdl.map
#                      HEADERS include/orvdl.h DEPS orv_installer_engine)
# An exported function is marked __attribute__((visibility("default"))) in the code and
# listed in the version script; everything else stays hidden, also what the static
# libraries linked in bring along. The file name is the SONAME. Every .so
# lands in ${PROJECT_BINARY_DIR}/lib and finds its neighbours there through an RPATH of
# exactly $ORIGIN, in the build tree as after `cmake --install`, which puts the library
# into ${CMAKE_INSTALL_LIBDIR} and its plain-C headers into ${CMAKE_INSTALL_INCLUDEDIR}.
# Code compiled for it has no unique global symbols (-fno-gnu-unique, set project-wide),
# so dlclose really unloads it and a new dlopen runs its load work again. NOT_INSTALLED
# keeps a library that only tests load out of the installation.
include(GNUInstallDirs)
set(ORV_SHARED_LIBRARY_DIR ${PROJECT_BINARY_DIR}/lib)

function(orv_shared_library name dir)
  cmake_parse_arguments(ARG "NOT_INSTALLED" "VERSION_SCRIPT" "HEADERS;DEPS" ${ARGN})
  if(NOT ARG_VERSION_SCRIPT)
    message(FATAL_ERROR "orv_shared_library(${name}): VERSION_SCRIPT is required")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  set(script ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_VERSION_SCRIPT})
  add_library(${name} SHARED ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
  target_link_options(${name} PRIVATE "LINKER:--version-script=${script}")
  # Every symbol resolved at link time (clang's sanitizers leave theirs to the program).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${name} PRIVATE "LINKER:--no-undefined")
  endif()
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${ORV_SHARED_LIBRARY_DIR}
    LINK_DEPENDS ${script}
    INSTALL_RPATH "\$ORIGIN"
    BUILD_WITH_INSTALL_RPATH ON)
  if(ARG_NOT_INSTALLED)
    return()
  endif()
  set(headers)
  foreach(header ${ARG_HEADERS})
    list(APPEND headers ${CMAKE_CURRENT_SOURCE_DIR}/${header})
  endforeach()
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  if(headers)
    install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endif()
endfunction()

# A test program in plain C that loads shared libraries with dlopen, as a host does:
#   orv_c_host(installer_c_host installer SOURCES tests/host/host.c
#              LIBRARIES orvdl [DATA tests/host/data])
# CTest runs it under the module's label as
#   <host> <path of each library, in the order given> [<data folder>]
# inside a private home like every test binary: the host is started by the wrapper
# orv_in_private_home (testing/), so it needs no code of its own for that. OWN_PROCESSES
# gives a host that looks at running programs a process table of its own.
function(orv_c_host target label)
  cmake_parse_arguments(ARG "OWN_PROCESSES" "DATA" "SOURCES;LIBRARIES" ${ARGN})
  set(sources)
  foreach(source ${ARG_SOURCES})
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  endforeach()
  add_executable(${target} ${sources})
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  set(arguments)
  foreach(library ${ARG_LIBRARIES})
    add_dependencies(${target} ${library})
    list(APPEND arguments $<TARGET_FILE:${library}>)
  endforeach()
  if(ARG_DATA)
    list(APPEND arguments ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DATA})
  endif()
  set(wrapper orv_in_private_home)
  if(ARG_OWN_PROCESSES)
    list(APPEND wrapper --own-processes)
  endif()
  add_test(NAME ${target} COMMAND ${wrapper} $<TARGET_FILE:${target}> ${arguments})
  set_tests_properties(${target} PROPERTIES LABELS ${label} TIMEOUT 600)
  if(ARG_OWN_PROCESSES)
    set_tests_properties(${target} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endfunction()

# A fuzz target: SOURCES (relative to module_dir, which is relative to the project root)
# define LLVMFuzzerTestOneInput; its seed corpus is <module_dir>/fuzz/corpus/<target>/.
#   orv_fuzz(profile_file_fuzz platform SOURCES fuzz/profile_file_fuzz.cpp DEPS orv_platform)
# With ORV_FUZZ (clang only, see scripts/fuzz) it is a libFuzzer program. In the ordinary
# build the same entry point gets the replay main of testing/, and CTest feeds it every
# corpus file once (labels "fuzz-replay" and the module's label, by default the name of
# module_dir; LABEL overrides it).
function(orv_fuzz target module_dir)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPS" ${ARGN})
  set(module ${PROJECT_SOURCE_DIR}/${module_dir})
  set(label ${ARG_LABEL})
  if(NOT label)
    get_filename_component(label ${module} NAME)
  endif()
  set(sources)
  foreach(source ${ARG_SOURCES})
    list(APPEND sources ${module}/${source})
  endforeach()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  if(ORV_FUZZ)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${target} PRIVATE orv_fuzz_replay)
    add_test(NAME ${target}-replay COMMAND ${target} ${module}/fuzz/corpus/${target})
    set_tests_properties(${target}-replay PROPERTIES LABELS "fuzz-replay;${label}" TIMEOUT 600)
  endif()
endfunction()
