# Included from tests/: every fuzz target's seed corpus is replayed as a
# regular test, built with the ordinary compiler and a plain driver.
file(GLOB fuzzers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*_fuzzer.cpp)
foreach(src ${fuzzers})
  get_filename_component(base ${src} NAME_WE)
  string(REGEX REPLACE "_fuzzer$" "" name ${base})
  file(STRINGS ${PROJECT_SOURCE_DIR}/fuzz/${name}.deps deps)
  add_executable(replay_${name} ${src} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_include_directories(replay_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(replay_${name} PRIVATE ${deps})
  add_test(NAME fuzz_replay_${name}
           COMMAND replay_${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
endforeach()
