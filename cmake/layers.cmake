# Layers that link one way. Each layer's folder is reachable as "layer/..."
# only through an include root of its own, which holds nothing but a link to
# that folder; a library sees the roots of the layers it links and no other,
# so an include from a higher layer does not build.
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
