# Helpers shared by the layer, program and test directories.

# Where each layer's include root is made: KIVO_LAYER_ROOTS/<id> holds one
# entry, <layer>, a link to lib/<layer>. A layer in a nested folder
# (platform/dos) gets the folders above it in its root, and nothing of them
# but the link: "platform/dos/files.h" is found, "platform/pc/bios.h" is not.
set(KIVO_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# The target of a layer, kivo_<layer> with "_" for "/": kivo_platform_dos.
function(kivo_layer_target name out)
  string(REPLACE "/" "_" id ${name})
  set(${out} kivo_${id} PARENT_SCOPE)
endfunction()

# kivo_layer(NAME SOURCES a.cpp ... DEPENDS lower ... [LIBS host-libs ...])
# NAME is the layer's folder under lib/ (platform/dos for lib/platform/dos).
# Each layer is an object library that is compiled with its own include root
# and those of the layers it depends on, and no other: an include of a layer
# above it, or of one it does not declare, is not found. All layers make up
# the one static library `kivo` that every program links.
function(kivo_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  if(NOT L_SOURCES)
    message(FATAL_ERROR "layer ${name} has no sources")
  endif()
  kivo_layer_target(${name} target)
  foreach(dep ${L_DEPENDS})
    kivo_layer_target(${dep} dep_target)
    # Layers are added bottom up, so this also refuses a layer above.
    if(NOT TARGET ${dep_target})
      message(FATAL_ERROR "layer ${name} depends on ${dep}, which is not a layer below it")
    endif()
  endforeach()

  string(REPLACE "/" "_" id ${name})
  set(root ${KIVO_LAYER_ROOTS}/${id})
  get_filename_component(link_dir ${root}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${link_dir})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/lib/${name} ${root}/${name} SYMBOLIC)

  add_library(${target} OBJECT ${L_SOURCES})
  target_include_directories(${target} PUBLIC ${root})
  foreach(dep ${L_DEPENDS})
    kivo_layer_target(${dep} dep_target)
    target_link_libraries(${target} PUBLIC ${dep_target})
  endforeach()
  if(L_LIBS)
    target_link_libraries(${target} PUBLIC ${L_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY KIVO_LAYERS ${name})
  set_property(GLOBAL PROPERTY KIVO_LAYER_DEPENDS_${name} ${L_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY KIVO_HOST_LIBS ${L_LIBS})
endfunction()

# The layers a layer may include: the ones it declares and theirs.
function(kivo_layer_closure name out)
  set(seen)
  set(todo ${name})
  while(todo)
    list(POP_FRONT todo l)
    get_property(deps GLOBAL PROPERTY KIVO_LAYER_DEPENDS_${l})
    foreach(d ${deps})
      if(NOT d IN_LIST seen)
        list(APPEND seen ${d})
        list(APPEND todo ${d})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The programs and the tests above the layers may use all of lib/.
function(kivo_finish_library)
  get_property(layers GLOBAL PROPERTY KIVO_LAYERS)
  get_property(libs GLOBAL PROPERTY KIVO_HOST_LIBS)
  set(objects)
  foreach(l ${layers})
    kivo_layer_target(${l} target)
    list(APPEND objects $<TARGET_OBJECTS:${target}>)
  endforeach()
  add_library(kivo STATIC ${objects})
  target_include_directories(kivo PUBLIC ${CMAKE_SOURCE_DIR}/lib)
  if(libs)
    list(REMOVE_DUPLICATES libs)
    target_link_libraries(kivo PUBLIC ${libs})
  endif()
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

# kivo_tests_wanted(OUT): whether to configure the tests, after KIVO_TESTS.
# The tests need GoogleTest with GoogleMock and shapelib (their DBF peer);
# ON without them stops here and names what to install.
function(kivo_tests_wanted out)
  string(TOUPPER "${KIVO_TESTS}" mode)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT mode STREQUAL "AUTO" AND NOT KIVO_TESTS)
    return()
  endif()
  find_package(GTest QUIET)
  find_package(Shapelib QUIET)
  set(missing)
  if(NOT GTest_FOUND OR NOT TARGET GTest::gmock)
    list(APPEND missing "GoogleTest and GoogleMock (libgtest-dev, libgmock-dev)")
  endif()
  if(NOT Shapelib_FOUND)
    list(APPEND missing "shapelib (libshp-dev)")
  endif()
  if(missing)
    list(JOIN missing ", " missing)
    if(mode STREQUAL "AUTO")
      message(STATUS "Tests not configured, missing: ${missing}; `make test` installs them")
      return()
    endif()
    message(FATAL_ERROR "KIVO_TESTS is on, but the tests need ${missing}: run `bash scripts/setup.sh test`")
  endif()
  set(${out} TRUE PARENT_SCOPE)
endfunction()
