# qvzip_library(NAME SOURCES files... [PUBLIC libs...] [PRIVATE libs...]):
# a static library of the listed sources. PUBLIC names the libraries its
# headers include; PRIVATE those only its sources use.
function(qvzip_library name)
  cmake_parse_arguments(Q "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${Q_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${Q_PUBLIC} PRIVATE ${Q_PRIVATE})
endfunction()

# qvzip_tests(DEPS libs...): one test program per *_test.cpp of the calling
# folder, so that one broken test file never hides the others.
function(qvzip_tests)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(target ${folder}_${base})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${Q_DEPS} qvzip_testsupport GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()
