# Refuses an include that goes up the layers, and one from the simulator or
# the outside tests into the terminal's code. Run by the build before any
# source is compiled:  cmake -DROOT=<source dir> -P cmake/check_layers.cmake
#
# The layers, from the bottom; a folder may include its own headers and
# those of the folders below it, never those above:
#   platform                     the OS layer
#   core                         console output, link and service loop,
#                                received data, log, the state record
#   keyboard                     key decoder, key reader and line reader,
#                                key thread
#   download commands settings   side by side: none uses another
#   app                          start-up and main, hot keys, command
#                                prompt, working-directory changes
# Calls that must go upward (the service loop serving a download, the
# receive path starting one, the key thread's hot keys) go through hooks
# that the application sets at start-up (core_hooks in core/hooks.h,
# key_thread_hooks in keyboard/key_thread.h; app/hooks.cpp fills both).
#
# Outside src/:
#   sim/                  the controller simulator is a program of its own
#                         (it checks CRCs with a routine written apart from
#                         the terminal's): it includes nothing from src/
#   tests/e2e/, tests/e2e_windows/, tests/xterm/, tests/install/
#                         drive the built programs from outside, through
#                         the harness: nothing from src/ either
#   tests/unit/, tests/fake/, fuzz/, bench/
#                         test or measure the libraries from inside (bench/
#                         the programs too): any layer
if(NOT ROOT)
  get_filename_component(ROOT "${SRC}/.." ABSOLUTE)
endif()
set(SRC "${ROOT}/src")
set(layers platform core keyboard download commands settings app)
set(outside sim tests/e2e tests/e2e_windows tests/xterm tests/install)

set(allowed_platform platform)
set(allowed_core core platform)
set(allowed_keyboard keyboard core platform)
set(allowed_download download keyboard core platform)
set(allowed_commands commands keyboard core platform)
set(allowed_settings settings keyboard core platform)
set(allowed_app app download commands settings keyboard core platform)

set(failures "")
foreach(layer ${layers})
  file(GLOB_RECURSE files "${SRC}/${layer}/*.cpp" "${SRC}/${layer}/*.h")
  foreach(file ${files})
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" folder "${line}")
      list(FIND allowed_${layer} "${folder}" found)
      if(found EQUAL -1)
        file(RELATIVE_PATH name "${SRC}" "${file}")
        string(REPLACE ";" ", " may_use "${allowed_${layer}}")
        string(APPEND failures "  ${name}: ${line} (${layer} may use: ${may_use})\n")
      endif()
    endforeach()
  endforeach()
endforeach()
string(REPLACE ";" "|" layer_pattern "${layers}")
foreach(folder ${outside})
  file(GLOB_RECURSE files "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.h")
  foreach(file ${files})
    file(STRINGS "${file}" includes REGEX
      "^[ \t]*#[ \t]*include[ \t]*\"((\\.\\./)*src/|(${layer_pattern})/)")
    foreach(line ${includes})
      file(RELATIVE_PATH name "${ROOT}" "${file}")
      string(APPEND failures "  ${name}: ${line} (${folder} may not use src/)\n")
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "An include goes up the layers, or into src/ from where it may not:\n"
    "${failures}")
endif()
