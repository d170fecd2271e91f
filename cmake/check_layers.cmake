# Fails when a source file includes from a layer above its own (see docs/architecture.md):
#   cmake -DROOT=<checkout> -P cmake/check_layers.cmake
# Project includes are written from the checkout's root ("platform/core/files.h"); an
# include naming a file beside the including one counts as that file.
cmake_minimum_required(VERSION 3.25)

# Modules, and which other modules each one's code may include.
set(modules platform foundation generator installer setup_plugin testing bench)
set(below_platform)
set(below_foundation platform)
set(below_generator platform foundation)
set(below_installer platform foundation)
set(below_setup_plugin platform foundation installer/include) # the installer through its C header only
set(below_testing platform foundation)                          # test support serves every module's tests
set(below_bench platform foundation generator installer setup_plugin testing)

# Inside a module: its folders from the bottom up, and which of the module's own folders
# each may include; one without a line (the bottom ones) includes only itself. A module
# without folders here (testing, bench) may include all of itself.
set(inside_platform/registry platform/core)
set(inside_foundation/dictionary foundation/core)
set(inside_foundation/settings foundation/core)
set(inside_foundation/zip foundation/core foundation/dictionary)
set(inside_foundation/logger foundation/core)
set(inside_foundation/qt foundation/core foundation/settings)
set(inside_generator/engine/imaging generator/engine/base)
set(inside_generator/engine/material generator/engine/base generator/engine/imaging)
set(inside_generator/engine/batch generator/engine/base generator/engine/imaging generator/engine/material)
set(inside_generator/ui generator/engine)
set(inside_generator/main.cpp generator/ui generator/engine)
set(inside_installer/engine/base installer/include)
set(inside_installer/engine/config_files installer/engine/base installer/include)
set(inside_installer/engine/detection installer/engine/base installer/engine/config_files installer/include)
set(inside_installer/engine/registration installer/engine/base installer/engine/config_files
    installer/engine/detection installer/include)
set(inside_installer/engine/packages installer/engine/base installer/engine/config_files
    installer/engine/detection installer/engine/registration installer/include)
set(inside_installer/library installer/engine installer/include)
set(inside_setup_plugin/library setup_plugin/plugin setup_plugin/include)
# Every such folder, a wider one before the narrower ones inside it.
set(folders platform/core platform/registry foundation/core foundation/dictionary
    foundation/settings foundation/zip foundation/logger foundation/qt generator/engine
    generator/engine/base generator/engine/imaging generator/engine/material
    generator/engine/batch generator/ui generator/main.cpp installer/include installer/engine
    installer/engine/base installer/engine/config_files installer/engine/detection
    installer/engine/registration installer/engine/packages installer/library setup_plugin/include setup_plugin/plugin setup_plugin/library)

# Qt only in the window program, the foundation's Qt part and the tests of these.
set(qt_allowed foundation/qt/ generator/ui/ generator/main.cpp foundation/tests/gui/
    generator/tests/gui/ generator/tests/crop/ generator/tests/screen/)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<checkout> -P check_layers.cmake")
endif()

function(starts_with text prefix out)
  string(LENGTH "${prefix}" length)
  string(SUBSTRING "${text}" 0 ${length} head)
  if(head STREQUAL prefix)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# "a/b" holds "a/b" itself and everything below it.
function(within path area out)
  starts_with("${path}" "${area}/" below)
  if(path STREQUAL area OR below)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# What a file is: its module, whether it is test code (<module>/tests/), a fuzz target
# (<module>/fuzz/) or code, and for code its folder within the module.
function(classify path)
  string(REGEX MATCH "^[^/]+" module "${path}")
  set(kind code)
  if(path MATCHES "^[^/]+/tests/")
    set(kind test)
  elseif(path MATCHES "^[^/]+/fuzz/")
    set(kind fuzz)
  endif()
  set(folder ${module})
  foreach(candidate ${folders})
    within("${path}" ${candidate} inside)
    if(inside)
      set(folder ${candidate}) # the list runs from wide to narrow within a module
    endif()
  endforeach()
  set(module ${module} PARENT_SCOPE)
  set(kind ${kind} PARENT_SCOPE)
  set(folder ${folder} PARENT_SCOPE)
endfunction()

function(any_within path areas out)
  foreach(area ${areas})
    within("${path}" ${area} inside)
    if(inside)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# A list as the reasons show it.
function(readable list out)
  string(REPLACE ";" ", " text "${list}")
  if(NOT text)
    set(text "nothing")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Empty when `from` may include `to`, else the reason.
function(judge from to out)
  classify("${from}")
  set(from_module ${module})
  set(from_kind ${kind})
  set(from_folder ${folder})
  classify("${to}")
  set(reason "")
  set(test_side FALSE)
  if(from_kind STREQUAL "test" OR from_kind STREQUAL "fuzz" OR from_module STREQUAL "testing")
    set(test_side TRUE)
  endif()
  if(kind STREQUAL "test" AND NOT from_kind STREQUAL "test")
    set(reason "tests are included by tests only")
  elseif(module STREQUAL "testing")
    if(NOT test_side AND NOT from_module STREQUAL "bench")
      set(reason "test support is included by tests, fuzz targets and benchmarks only")
    endif()
  elseif(kind STREQUAL "fuzz" AND NOT (from_kind STREQUAL "fuzz" AND from_module STREQUAL module))
    set(reason "a fuzz target is included by nothing else")
  elseif(module STREQUAL "bench" AND NOT from_module STREQUAL "bench")
    set(reason "benchmarks are included by nothing else")
  elseif(NOT module STREQUAL from_module)
    any_within("${to}" "${below_${from_module}}" allowed)
    if(NOT allowed)
      readable("${below_${from_module}}" below)
      set(reason "${from_module} may include of other modules only: ${below}")
    endif()
  elseif(from_kind STREQUAL "code" AND from_folder IN_LIST folders)
    any_within("${to}" "${from_folder};${inside_${from_folder}}" allowed)
    if(NOT allowed)
      readable("${inside_${from_folder}}" inside)
      set(reason "${from_folder} may include of its module only: ${inside}")
    endif()
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

set(faults "")
set(checked 0)
foreach(module ${modules})
  file(GLOB_RECURSE sources RELATIVE ${ROOT}
       ${ROOT}/${module}/*.c ${ROOT}/${module}/*.cpp ${ROOT}/${module}/*.h ${ROOT}/${module}/*.hpp)
  foreach(source ${sources})
    math(EXPR checked "${checked} + 1")
    get_filename_component(source_dir ${source} DIRECTORY)
    file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" name "${line}")
      if(name MATCHES "^Q")
        set(qt FALSE)
        foreach(area ${qt_allowed})
          starts_with("${source}" "${area}" qt_here)
          if(qt_here)
            set(qt TRUE)
          endif()
        endforeach()
        if(NOT qt)
          string(APPEND faults "${source}: <${name}>: Qt belongs in the window program and foundation/qt\n")
        endif()
        continue()
      endif()
      string(REGEX MATCH "^[^/]+" head "${name}")
      if(head IN_LIST modules)
        set(target ${name})
      elseif(EXISTS ${ROOT}/${source_dir}/${name})
        file(RELATIVE_PATH target ${ROOT} ${ROOT}/${source_dir}/${name})
        get_filename_component(target ${target} ABSOLUTE BASE_DIR /)
        string(REGEX REPLACE "^/" "" target "${target}")
      else()
        continue() # system and library headers
      endif()
      judge("${source}" "${target}" reason)
      if(reason)
        string(APPEND faults "${source}: \"${name}\": ${reason}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the layers:\n${faults}")
endif()
message(STATUS "${checked} files include only from their own layer and below")
