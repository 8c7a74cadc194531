# The layering of docs/DESIGN.md, checked when the project configures. Each
# layer is a library target whose include path holds its own folder and
# those of the targets it links, so a file can include only headers of its
# own layer and of the layers it links; the check makes sure that a layer
# links only layers below it, and that the tools and the example reach the
# library through the shared library alone (the Python module links the
# library's objects whole, for a self-contained wheel).
function(zevra_check_layers)
  # The layer of each target, bottom up; the targets of one layer may not
  # link each other.
  set(zevra_level_ZEVRAMathKernel 1)
  set(zevra_level_ZEVRAOrdering 2)
  set(zevra_level_ZEVRAKernels 2)
  set(zevra_level_ZEVRASolverObjects 3)
  set(zevra_level_ZEVRASparseSolver 4)
  set(zevra_level_ZEVRASolverInternals 4)
  set(layer_targets ZEVRAMathKernel ZEVRAOrdering ZEVRAKernels ZEVRASolverObjects ZEVRASparseSolver
                    ZEVRASolverInternals)

  # The targets a target links, aliases resolved, generator expressions
  # such as $<LINK_ONLY:...> unwrapped.
  function(zevra_linked_targets target result)
    set(linked "")
    foreach(property IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(items ${target} ${property})
      if(NOT items)
        continue()
      endif()
      foreach(item IN LISTS items)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(TARGET "${item}")
          get_target_property(aliased "${item}" ALIASED_TARGET)
          if(aliased)
            set(item ${aliased})
          endif()
          list(APPEND linked ${item})
        endif()
      endforeach()
    endforeach()
    set(${result} ${linked} PARENT_SCOPE)
  endfunction()

  foreach(target IN LISTS layer_targets)
    if(NOT TARGET ${target})
      continue()
    endif()
    zevra_linked_targets(${target} linked)
    foreach(other IN LISTS linked)
      if(DEFINED zevra_level_${other} AND NOT zevra_level_${other} LESS zevra_level_${target})
        message(FATAL_ERROR "Layering: ${target} (layer ${zevra_level_${target}}) links ${other} "
                            "(layer ${zevra_level_${other}}); a layer links only the layers below it "
                            "(docs/DESIGN.md)")
      endif()
    endforeach()
  endforeach()

  # Above the library: only the shared library, never a layer beneath it.
  # The Python module is the exception: its wheel carries the library
  # inside, so it links the library's own objects statically (all of them,
  # as the shared library does) and still calls the public class alone.
  if(TARGET _zevra)
    zevra_linked_targets(_zevra linked)
    foreach(other IN LISTS linked)
      if(other STREQUAL "ZEVRASolverInternals")
        message(FATAL_ERROR "Layering: _zevra links ZEVRASolverInternals, which is for tests and benchmarks "
                            "(docs/DESIGN.md)")
      endif()
    endforeach()
  endif()
  foreach(target IN ITEMS zevra_matrix_market zevra_solve_parts zevra-solve zevra-host)
    if(NOT TARGET ${target})
      continue()
    endif()
    zevra_linked_targets(${target} linked)
    foreach(other IN LISTS linked)
      if(DEFINED zevra_level_${other} AND NOT other STREQUAL "ZEVRASparseSolver")
        message(FATAL_ERROR "Layering: ${target} links ${other}; the tools, the Python module and the "
                            "example use the shared library ZEVRASparseSolver only (docs/DESIGN.md)")
      endif()
    endforeach()
  endforeach()
endfunction()
