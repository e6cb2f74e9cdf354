# Refuses an include that goes up the layers, one from the simulator or the
# outside tests into the terminal's code, and an include circle inside src/
# or inside sim/. Run by the build before any source is compiled:
#   cmake -DROOT=<source dir> -P cmake/check_layers.cmake
#
# The layers, from the bottom; a folder may include its own headers and
# those of the folders below it, never those above:
#   platform                     the OS layer
#   core                         console output, link and service loop,
#                                received data, log, the request queue,
#                                the run mode and report, the modes
#   keyboard                     key decoder, key reader and line reader,
#                                key thread
#   download commands settings   side by side: none uses another
#   app                          the terminal and main, hot keys, command
#                                prompt, working-directory changes
# Calls that must go upward (the service loop serving a download, the
# receive path starting one, the key thread's hot keys) go through a small
# interface the caller gives the lower layer (LinkHost in core/link.h,
# KeyHost in keyboard/key_thread.h), which the terminal (app/terminal.h)
# implements.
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
#
# Neither src/ nor sim/ has an include circle. A part is a header and its
# source of the same name, named by its path in the tree (core/link.h and
# core/link.cpp are the part core/link; sim/console.h and sim/console.cpp
# the part console); an OS back end's file (under platform/posix/ and
# platform/windows/ in src/, posix/ and windows/ in sim/) is a part of its
# own. Part A uses part B when a file of A includes B's header. No part may
# come back to itself that way.
#
# In src/, the session (app/session.h) is the terminal's; no layer below app
# names it. It holds records whose headers are data alone, each beside the
# code that acts on it (the link's in core/link_record.h, the download queue
# in core/request_queue.h, the transfers' in download/download_state.h, the
# script's and the command limits in commands/), and the terminal gives each
# layer the records, or its view of them (LinkRecords, TransferRecords,
# CommandRecords), that its functions take; the sending on the link (core/link_send.h)
# is a part of its own, which both the service loop and the download
# requests use. The script runner is given, by whoever runs a script, the
# function that carries out a command line (the slash commands'), and so
# never includes the slash commands that run it.
#
# In sim/, the parts that the controller (sim.h, sim.cpp) holds and calls,
# console, commands and flood, never include sim.h: each declares the small
# interface it needs of the controller (ConsoleHost, CommandsHost,
# FloodLink), which sim.h and sim.cpp implement or fill in; only main.cpp
# includes sim.h.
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

# Appends to `failures` a line for each part of the tree ROOT/<tree> that is
# on an include circle (or between two). The tree's includes name headers by
# their path in the tree: "core/link.h" in src/, "console.h" in sim/.
function(check_include_circles tree)
  file(GLOB_RECURSE files "${ROOT}/${tree}/*.cpp" "${ROOT}/${tree}/*.h")
  # The parts and whom each uses.
  set(parts "")
  foreach(file ${files})
    file(RELATIVE_PATH part "${ROOT}/${tree}" "${file}")
    string(REGEX REPLACE "\\.(cpp|h)$" "" part "${part}")
    list(APPEND parts "${part}")
  endforeach()
  list(REMOVE_DUPLICATES parts)
  foreach(part ${parts})
    set(uses_${part} "")
  endforeach()
  foreach(file ${files})
    file(RELATIVE_PATH part "${ROOT}/${tree}" "${file}")
    string(REGEX REPLACE "\\.(cpp|h)$" "" part "${part}")
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_/]+\\.h\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_/]+)\\.h\".*" "\\1" used
        "${line}")
      list(FIND parts "${used}" known)
      if(NOT known EQUAL -1 AND NOT used STREQUAL part)
        list(APPEND uses_${part} "${used}")
      endif()
    endforeach()
  endforeach()
  # Takes away, again and again, every part that uses none of those left,
  # and every part that none of those left uses: what stays is on a circle
  # (or between two).
  set(left ${parts})
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    set(used_by_left "")
    foreach(part ${left})
      set(kept "")
      foreach(used ${uses_${part}})
        list(FIND left "${used}" found)
        if(NOT found EQUAL -1)
          list(APPEND kept "${used}")
        endif()
      endforeach()
      set(uses_${part} ${kept})
      list(APPEND used_by_left ${kept})
    endforeach()
    set(next "")
    foreach(part ${left})
      list(FIND used_by_left "${part}" is_used)
      if(NOT "${uses_${part}}" STREQUAL "" AND NOT is_used EQUAL -1)
        list(APPEND next "${part}")
      else()
        set(changed TRUE)
      endif()
    endforeach()
    set(left ${next})
  endwhile()
  foreach(part ${left})
    list(REMOVE_DUPLICATES uses_${part})
    string(REPLACE ";" ", " uses "${uses_${part}}")
    string(APPEND failures "  ${tree}/${part}: uses ${uses} (an include circle inside ${tree}/)\n")
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check_include_circles(src)
check_include_circles(sim)

if(failures)
  message(FATAL_ERROR "An include goes up the layers, into src/ from where it may not, "
    "or round a circle in src/ or sim/:\n${failures}")
endif()
