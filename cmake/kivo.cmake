# Helpers shared by the layer, program and test directories.

# kivo_layer(NAME SOURCES a.cpp ... DEPENDS lower ... [LIBS host-libs ...])
# Each layer is an object library; all of them make up the one static library
# `kivo` that every program links.
function(kivo_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  if(NOT L_SOURCES)
    # Header-only for now.
    add_library(kivo_${name} INTERFACE)
    target_include_directories(kivo_${name} INTERFACE ${CMAKE_SOURCE_DIR}/lib)
    foreach(dep ${L_DEPENDS})
      target_link_libraries(kivo_${name} INTERFACE kivo_${dep})
    endforeach()
    return()
  endif()
  add_library(kivo_${name} OBJECT ${L_SOURCES})
  target_include_directories(kivo_${name} PUBLIC ${CMAKE_SOURCE_DIR}/lib)
  foreach(dep ${L_DEPENDS})
    target_link_libraries(kivo_${name} PUBLIC kivo_${dep})
  endforeach()
  if(L_LIBS)
    target_link_libraries(kivo_${name} PUBLIC ${L_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY KIVO_LAYERS kivo_${name})
endfunction()

function(kivo_finish_library)
  get_property(layers GLOBAL PROPERTY KIVO_LAYERS)
  set(objects)
  foreach(l ${layers})
    list(APPEND objects $<TARGET_OBJECTS:${l}>)
  endforeach()
  add_library(kivo STATIC ${objects})
  target_link_libraries(kivo PUBLIC ${layers})
endfunction()

# kivo_program(NAME SOURCES ...): one of the suite's programs, linked with
# the library and installed under its DOS name in lower case.
function(kivo_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE kivo ${P_LIBS})
  # Linking the C++ run time in takes a third off every start: kivozap's
  # whole run is hardly more than its start. The sanitizers need it shared.
  if(NOT KIVO_SANITIZE)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()
