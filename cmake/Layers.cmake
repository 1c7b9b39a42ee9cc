# The layers of src/, each declared once.
#
#   quillon_layer(<target> FOLDER <folder>... [ROUTINES] [OBJECT | MADE_ELSEWHERE]
#                 [SOURCES <file>...] [USES <layer target>...])
#
# makes <target> a library of the folder's sources (every .cpp of
# src/<folder>/ unless SOURCES names them) that links, privately, the layer
# targets it USES; ROUTINES builds it under the routines' rules
# (cmake/RoutineRules.cmake). MADE_ELSEWHERE only declares a target that is
# made another way (the SDL plugin, which takes what it uses from the
# program), and links nothing. A folder may hold several targets; what its
# files may include is the union of what they use.
#
# quillon_write_layers(<file>) writes every declaration as JSON: the rules
# that tests/rules/check_layers.py checks the sources against and the
# README's list of layers is checked with.
set(QUILLON_SRC ${CMAKE_SOURCE_DIR}/src)

function(quillon_layer target)
  cmake_parse_arguments(L "ROUTINES;OBJECT;MADE_ELSEWHERE" "" "FOLDER;SOURCES;USES" ${ARGN})
  if(NOT L_FOLDER)
    message(FATAL_ERROR "quillon_layer(${target}): no FOLDER")
  endif()
  if(NOT L_MADE_ELSEWHERE)
    set(sources ${L_SOURCES})
    if(NOT sources)
      foreach(folder ${L_FOLDER})
        file(GLOB found CONFIGURE_DEPENDS ${QUILLON_SRC}/${folder}/*.cpp)
        list(APPEND sources ${found})
      endforeach()
    endif()
    if(L_OBJECT)
      add_library(${target} OBJECT ${sources})
    else()
      add_library(${target} STATIC ${sources})
    endif()
    target_include_directories(${target} PUBLIC ${QUILLON_SRC})
    if(L_USES)
      target_link_libraries(${target} PRIVATE ${L_USES})
    endif()
    if(L_ROUTINES)
      quillon_routine_rules(${target})
    endif()
  endif()
  foreach(folder ${L_FOLDER})
    get_property(known GLOBAL PROPERTY QUILLON_LAYER_FOLDERS)
    if(NOT folder IN_LIST known)
      set_property(GLOBAL APPEND PROPERTY QUILLON_LAYER_FOLDERS ${folder})
    endif()
    set_property(GLOBAL APPEND PROPERTY QUILLON_LAYER_USES_${folder} ${L_USES})
    get_property(declared GLOBAL PROPERTY QUILLON_LAYER_ROUTINES_${folder} SET)
    get_property(routines GLOBAL PROPERTY QUILLON_LAYER_ROUTINES_${folder})
    if(declared AND NOT routines STREQUAL "${L_ROUTINES}")
      message(FATAL_ERROR "quillon_layer(${target}): ${folder} is declared both as routines "
                          "and not")
    endif()
    set_property(GLOBAL PROPERTY QUILLON_LAYER_ROUTINES_${folder} ${L_ROUTINES})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QUILLON_LAYER_TARGET_LIST ${target})
  set_property(GLOBAL PROPERTY QUILLON_LAYER_FOLDER_OF_${target} ${L_FOLDER})
endfunction()

# The JSON list of the layers, in the order they were declared (each after
# the layers it uses).
function(quillon_write_layers file)
  get_property(folders GLOBAL PROPERTY QUILLON_LAYER_FOLDERS)
  set(rows "")
  foreach(folder ${folders})
    get_property(uses GLOBAL PROPERTY QUILLON_LAYER_USES_${folder})
    get_property(routines GLOBAL PROPERTY QUILLON_LAYER_ROUTINES_${folder})
    set(used "")
    foreach(target ${uses})
      get_property(there GLOBAL PROPERTY QUILLON_LAYER_FOLDER_OF_${target})
      if(NOT there)
        message(FATAL_ERROR "${folder} uses ${target}, which is no layer (quillon_layer)")
      endif()
      foreach(f ${there})
        if(NOT f STREQUAL folder AND NOT "\"${f}\"" IN_LIST used)
          list(APPEND used "\"${f}\"")
        endif()
      endforeach()
    endforeach()
    list(JOIN used ", " used)
    if(routines)
      set(routines true)
    else()
      set(routines false)
    endif()
    list(APPEND rows "    {\"folder\": \"${folder}\", \"routines\": ${routines}, \"uses\": [${used}]}")
  endforeach()
  list(JOIN rows ",\n" rows)
  file(CONFIGURE OUTPUT ${file} CONTENT
    "{\n  \"generated_by\": \"quillon_layer() in CMakeLists.txt\",\n  \"layers\": [\n${rows}\n  ]\n}\n"
    @ONLY)
endfunction()
