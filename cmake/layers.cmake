# Layers that link one way. Each layer's folder is reachable as "layer/..."
# only through an include root of its own, which holds nothing but a link to
# that folder; a library sees the roots of the layers it links and no other,
# so an include from a higher layer does not build. Every build defines the
# layers below the faces here, from the same source lists: the native and
# Windows trees and ThreadSanitizer's (CMakeLists.txt), the page
# (web/CMakeLists.txt) and the fuzz targets (fuzz/CMakeLists.txt).
set(QUORVANE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(QUORVANE_ROOT ${QUORVANE_ROOT} ABSOLUTE)

function(quorvane_include_root target layer)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${layer})
  if(NOT EXISTS ${root}/${layer})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${QUORVANE_ROOT}/${layer} ${root}/${layer} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# The layers below the faces as libraries, each linking only the layers below it:
#   quorvane_layers([SUFFIX s] [KERNEL_CHOICE source] [EXCLUDE_FROM_ALL])
# SUFFIX names another set beside the first (the page's threaded core builds
# quorvane_base_mt, ...). KERNEL_CHOICE stands in for kernels/kernel_choice.cpp
# and leaves out the AVX units (the page: no CPUID in WebAssembly).
# EXCLUDE_FROM_ALL builds only the libraries that a program links. The
# libraries made are listed in QUORVANE_LAYER_TARGETS, in the caller's scope.
function(quorvane_layers)
  cmake_parse_arguments(arg "EXCLUDE_FROM_ALL" "SUFFIX;KERNEL_CHOICE" "" ${ARGN})
  set(s "${arg_SUFFIX}")
  set(all)
  if(arg_EXCLUDE_FROM_ALL)
    set(all EXCLUDE_FROM_ALL)
  endif()
  set(r ${QUORVANE_ROOT})
  find_package(Threads REQUIRED)

  # The platform seam: declarations only; each program links one implementation.
  add_library(quorvane_platform_seam${s} INTERFACE)
  quorvane_include_root(quorvane_platform_seam${s} platform)

  # files: the one writer that replaces a file (temporary file, flush, rename)
  # and the bounded read of an input, below everything that writes or reads one.
  file(GLOB sources CONFIGURE_DEPENDS ${r}/files/*.cpp)
  add_library(quorvane_files${s} STATIC ${all} ${sources})
  quorvane_include_root(quorvane_files${s} files)

  # base: value types, settings text, the escape definition and its limits.
  file(GLOB sources CONFIGURE_DEPENDS ${r}/base/*.cpp)
  add_library(quorvane_base${s} STATIC ${all} ${sources})
  quorvane_include_root(quorvane_base${s} base)

  # kernels: the algorithms' rows and the count and cycling kernels, scalar and
  # one unit per instruction set, chosen once at run time.
  file(GLOB sources CONFIGURE_DEPENDS ${r}/kernels/*.cpp ${r}/kernels/algorithms/*.cpp)
  if(arg_KERNEL_CHOICE)
    list(FILTER sources EXCLUDE REGEX "kernels/(kernel_choice|kernels_avx2|kernels_avx512)\\.cpp$")
    list(APPEND sources ${arg_KERNEL_CHOICE})
  else()
    # Each wide instruction set's kernels in their own unit with its own flags;
    # the rest of the program stays on the x86-64 baseline and runs on any
    # processor.
    set(avx2_flags -mavx2)
    set(avx512_flags -mavx2 -mavx512f -mavx512vl -mavx512dq -mavx512bw)
    if(WIN32)
      # The Windows stack is only 16-byte aligned, and GCC still spills 32- and
      # 64-byte registers with aligned moves there: make the assembler emit
      # unaligned ones, which cost the same on aligned data.
      list(APPEND avx2_flags -Wa,-muse-unaligned-vector-move)
      list(APPEND avx512_flags -Wa,-muse-unaligned-vector-move)
    endif()
    set_source_files_properties(${r}/kernels/kernels_avx2.cpp PROPERTIES
      COMPILE_OPTIONS "${avx2_flags}")
    set_source_files_properties(${r}/kernels/kernels_avx512.cpp PROPERTIES
      COMPILE_OPTIONS "${avx512_flags}")
  endif()
  add_library(quorvane_kernels${s} STATIC ${all} ${sources})
  quorvane_include_root(quorvane_kernels${s} kernels)
  target_link_libraries(quorvane_kernels${s} PUBLIC quorvane_base${s})

  # render: the image pipeline and its threads, the grey maps, the palette file.
  file(GLOB sources CONFIGURE_DEPENDS ${r}/render/*.cpp)
  add_library(quorvane_render${s} STATIC ${all} ${sources})
  quorvane_include_root(quorvane_render${s} render)
  target_link_libraries(quorvane_render${s} PUBLIC quorvane_kernels${s} quorvane_platform_seam${s}
                        Threads::Threads)

  # motion: the frame at a time (constant, view, cycling offset) from the
  # settings, which every face asks; the periodic points a dive zooms toward.
  file(GLOB sources CONFIGURE_DEPENDS ${r}/motion/*.cpp)
  add_library(quorvane_motion${s} STATIC ${all} ${sources})
  quorvane_include_root(quorvane_motion${s} motion)
  target_link_libraries(quorvane_motion${s} PUBLIC quorvane_render${s})

  # music: the music grid, the sequencer, MIDI messages and the instrument
  # list. Its synthesis (FluidSynth) is a library of the native build alone.
  file(GLOB sources CONFIGURE_DEPENDS ${r}/music/*.cpp)
  list(FILTER sources EXCLUDE REGEX "music/(synthesis|performance)\\.cpp$")
  add_library(quorvane_music${s} STATIC ${all} ${sources})
  quorvane_include_root(quorvane_music${s} music)
  target_link_libraries(quorvane_music${s} PUBLIC quorvane_kernels${s} quorvane_platform_seam${s})

  # The profile functions' rules in portable code, on a text and on files: the
  # portable platform's profile functions and plumbing's reading of a settings
  # text, in every build.
  add_library(quorvane_ini${s} STATIC ${all} ${r}/platform/portable/ini_file.cpp)
  target_link_libraries(quorvane_ini${s} PUBLIC quorvane_files${s} quorvane_platform_seam${s})

  # plumbing: what the faces share below them: the output file, the signals
  # that stop a long run, the settings file, the settings and palette reads,
  # and where the files lie (the Windows directory, the installed palettes).
  file(GLOB sources CONFIGURE_DEPENDS ${r}/plumbing/*.cpp)
  add_library(quorvane_plumbing${s} STATIC ${all} ${sources})
  quorvane_include_root(quorvane_plumbing${s} plumbing)
  target_link_libraries(quorvane_plumbing${s} PUBLIC quorvane_files${s} quorvane_ini${s}
                        quorvane_render${s} quorvane_music${s})

  # explorer: the explorer's model, which the Windows dialog and saver and the
  # page stand on: the dialog's state and decisions, the small map, the view
  # geometry, and the render, music, settings and palette state that the
  # named operations use. It knows no window system.
  file(GLOB sources CONFIGURE_DEPENDS ${r}/explorer/*/*.cpp)
  add_library(quorvane_explorer${s} STATIC ${all} ${sources})
  quorvane_include_root(quorvane_explorer${s} explorer)
  target_link_libraries(quorvane_explorer${s} PUBLIC quorvane_plumbing${s} quorvane_render${s}
                        quorvane_music${s})

  # The platform's implementations.
  if(WIN32)
    add_library(quorvane_platform${s} STATIC ${all} ${r}/platform/win32/win32_platform.cpp)
    target_link_libraries(quorvane_platform${s} PUBLIC winmm comctl32 gdi32 user32)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${r}/platform/portable/*.cpp)
    list(FILTER sources EXCLUDE REGEX "platform/portable/ini_file\\.cpp$")
    add_library(quorvane_platform${s} STATIC ${all} ${sources})
    # Its profile functions are the INI rules on files (written by the one writer).
    target_link_libraries(quorvane_platform${s} PUBLIC quorvane_ini${s})
  endif()
  target_link_libraries(quorvane_platform${s} PUBLIC quorvane_platform_seam${s})

  set(QUORVANE_LAYER_TARGETS
      quorvane_files${s} quorvane_base${s} quorvane_kernels${s} quorvane_render${s}
      quorvane_motion${s} quorvane_music${s} quorvane_ini${s} quorvane_plumbing${s} quorvane_explorer${s}
      quorvane_platform${s} PARENT_SCOPE)
endfunction()

# A probe that the layers hold: SOURCE includes a header from above TARGET's
# layer on its line 2 and is compiled with what TARGET links; its test builds it
# and passes only when it fails for that header, not found.
#   quorvane_layer_probe_target(NAME SOURCE TARGET)
#   quorvane_layer_probe_test(NAME [BUILD_DIR dir] [TEST_PREFIX p] [LABELS label...])
# A probe of another build tree (the page's) is defined there and its test,
# layers_refuse_<p><NAME>, builds it there (BUILD_DIR).
function(quorvane_layer_probe_target name source target)
  add_library(layer_probe_${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(layer_probe_${name} PRIVATE ${target})
endfunction()

function(quorvane_layer_probe_test name)
  cmake_parse_arguments(arg "" "BUILD_DIR;TEST_PREFIX" "LABELS" ${ARGN})
  if(NOT arg_BUILD_DIR)
    set(arg_BUILD_DIR ${CMAKE_BINARY_DIR})
  endif()
  add_test(NAME layers_refuse_${arg_TEST_PREFIX}${name}
    COMMAND ${CMAKE_COMMAND} --build ${arg_BUILD_DIR} --target layer_probe_${name})
  # Failing for the header it cannot find, not for any other reason: in GCC's
  # words or in clang's (the fuzz targets, Emscripten).
  set(gcc "layers/${name}\\.cpp:2:[0-9]+: fatal error: [a-z/_]+\\.h: No such file or directory")
  set(clang "layers/${name}\\.cpp:2:[0-9]+: fatal error: '[a-z/_]+\\.h' file not found")
  set_tests_properties(layers_refuse_${arg_TEST_PREFIX}${name} PROPERTIES LABELS "${arg_LABELS}"
    RESOURCE_LOCK build_tree PASS_REGULAR_EXPRESSION "${gcc}|${clang}")
endfunction()
