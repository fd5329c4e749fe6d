# kestrin_library(<name> [DEPS <targets>...] [SOURCES <extra sources>...])
#
# One static library per subsystem directory, made of every .cpp/.c file in
# that directory (not recursing) plus any generated SOURCES. The directory is
# its public include path, so headers are included by their bare names.
function(kestrin_library name)
  cmake_parse_arguments(KL "" "" "DEPS;SOURCES;INCLUDES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(APPEND srcs ${KL_SOURCES})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${KL_INCLUDES})
    target_link_libraries(${name} PUBLIC ${KL_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${KL_INCLUDES})
    target_link_libraries(${name} INTERFACE ${KL_DEPS})
  endif()
endfunction()
