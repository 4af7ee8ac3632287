# lumicor_module(NAME [STAGES dir ...] [EXCLUDE file ...] [DEPS ...] [UI_DEPS ...] [UI_STAGES dir ...])
# One static library per subsystem folder, built from every source file in it
# and in the stage sub-folders it names, so a new file needs no edit here. A
# folder that is not named (a loadable library's own folder, say) is never swept
# in, nor are the EXCLUDE files (relative to the folder), which another library
# of the folder builds. The folder's ui/ sub-folder, with the UI_STAGES
# folders inside it, becomes NAME_ui.
function(lumicor_module name)
  cmake_parse_arguments(M "" "" "STAGES;EXCLUDE;DEPS;UI_DEPS;UI_STAGES" ${ARGN})
  set(srcs)
  foreach(dir . ${M_STAGES})
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
      message(FATAL_ERROR "${name}: stage folder ${dir} is missing")
    endif()
    file(GLOB stage_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
                                           ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND srcs ${stage_srcs})
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  foreach(file ${M_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
  # The test program of the module picks the same stage folders under tests/.
  set_property(GLOBAL PROPERTY lumicor_stages_${name} ${M_STAGES})
  set(ui_srcs)
  foreach(dir . ${M_UI_STAGES})
    if(NOT dir STREQUAL "." AND NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/ui/${dir})
      message(FATAL_ERROR "${name}_ui: stage folder ui/${dir} is missing")
    endif()
    file(GLOB stage_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/${dir}/*.cpp
                                           ${CMAKE_CURRENT_SOURCE_DIR}/ui/${dir}/*.h
                                           ${CMAKE_CURRENT_SOURCE_DIR}/ui/${dir}/*.qrc)
    list(APPEND ui_srcs ${stage_srcs})
  endforeach()
  set_property(GLOBAL PROPERTY lumicor_stages_${name}_ui ${M_UI_STAGES})
  if(ui_srcs)
    add_library(${name}_ui STATIC ${ui_srcs})
    target_link_libraries(${name}_ui PUBLIC ${name} Qt6::Widgets ${M_UI_DEPS})
  endif()
endfunction()

# lumicor_tests(NAME DIR [SERIAL] [MODULE name] LIBS ...)
# One test program per folder of tests/, from every .cpp in it and, with
# MODULE, in the stage sub-folders that module names. SERIAL tests run alone
# (they work in real time).
function(lumicor_tests name dir)
  cmake_parse_arguments(T "SERIAL" "MODULE" "" ${ARGN})
  set(stages)
  if(T_MODULE)
    get_property(stages GLOBAL PROPERTY lumicor_stages_${T_MODULE})
  endif()
  set(srcs)
  foreach(sub . ${stages})
    file(GLOB stage_srcs CONFIGURE_DEPENDS ${dir}/${sub}/*.cpp)
    list(APPEND srcs ${stage_srcs})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${PROJECT_SOURCE_DIR}/tests/sanitizer/SanitizerDefaults.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_UNPARSED_ARGUMENTS} test_support GTest::gtest GTest::gmock)
  set(serial)
  if(T_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${serial})
endfunction()
