# Link-time layer checks (see the root CMakeLists.txt for why).
#
# corrabec_check_links_below(<folder>): checks every static library, shared
# library and module defined in <folder> and its subfolders. A static library
# <lib> gets the program <lib>_linkcheck (in build/linkcheck, built with
# everything, never run): all of <lib>'s objects, forced in with
# --whole-archive, then <lib> as its users link it. A library that uses the
# engine's C interface (ScnLibHeaders) from outside the engine gets the
# engine too.

set(CORRABEC_LINKCHECK_MAIN ${CMAKE_BINARY_DIR}/linkcheck/main.cpp)
if(NOT EXISTS ${CORRABEC_LINKCHECK_MAIN})
  file(WRITE ${CORRABEC_LINKCHECK_MAIN} "int main() { return 0; }\n")
endif()

# Whether <target> links ScnLibHeaders, directly or through its libraries.
function(_corrabec_uses_engine_interface target out)
  set(seen)
  set(queue ${target})
  set(found FALSE)
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    if(t STREQUAL "ScnLibHeaders")
      set(found TRUE)
      break()
    endif()
    get_target_property(type ${t} TYPE)
    set(props INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND props LINK_LIBRARIES)
    endif()
    foreach(prop ${props})
      get_target_property(libs ${t} ${prop})
      if(libs)
        foreach(lib ${libs})
          # $<LINK_ONLY:x> as CMake records a static library's private links.
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
          list(APPEND queue ${lib})
        endforeach()
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(corrabec_check_links target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set_property(TARGET ${target} APPEND PROPERTY LINK_OPTIONS -Wl,--no-undefined)
    return()
  endif()
  if(NOT type STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  set(check ${target}_linkcheck)
  add_executable(${check} ${CORRABEC_LINKCHECK_MAIN})
  set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/linkcheck)
  target_link_libraries(${check} PRIVATE -Wl,--whole-archive $<TARGET_FILE:${target}> -Wl,--no-whole-archive
                                         ${target})
  _corrabec_uses_engine_interface(${target} engine)
  get_target_property(folder ${target} SOURCE_DIR)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${folder})
  if(engine AND NOT folder MATCHES "^engine(/|$)")
    target_link_libraries(${check} PRIVATE ScnLib)
  endif()
endfunction()

function(corrabec_check_links_below folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    corrabec_check_links(${target})
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subfolders})
    corrabec_check_links_below(${sub})
  endforeach()
endfunction()
