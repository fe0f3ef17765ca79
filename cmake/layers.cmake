# The folders of each layer, lowest first. The native build (CMakeLists.txt)
# makes one object library of each; the browser build (web/web.cmake) takes
# the same lists into its one wasm. tools/check_layers.py holds the same
# map and fails ./test on an include that climbs it.
set(GRIDLIGHT_LAYER_core     engine/core)
set(GRIDLIGHT_LAYER_services engine/platform engine/tween engine/physics engine/input engine/io engine/render
                             engine/ui engine/dev)
set(GRIDLIGHT_LAYER_gl       engine/render/gl)
set(GRIDLIGHT_LAYER_hosts    engine/host/window engine/host/web)
set(GRIDLIGHT_LAYER_game     game)
set(GRIDLIGHT_LAYER_app      app)

# Every .cpp below the layer's folders; a new file needs no edit here. A
# folder that sits inside another layer's folder (render/gl inside render)
# belongs to its own layer only.
function(gridlight_layer_sources layer out)
  set(sources)
  foreach(dir ${GRIDLIGHT_LAYER_${layer}})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(other core services gl hosts game app)
    if(NOT other STREQUAL layer)
      foreach(inner ${GRIDLIGHT_LAYER_${other}})
        foreach(dir ${GRIDLIGHT_LAYER_${layer}})
          string(FIND "${inner}" "${dir}/" at)
          if(at EQUAL 0)
            list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${inner}/")
          endif()
        endforeach()
      endforeach()
    endif()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
