# Test-only code that more than one folder uses: the recording fake of the
# OS layer's io half (unit tests, fuzz targets) and the end-to-end harness
# that runs the real binaries under a pseudo-terminal (e2e tests, benchmarks).
if(NOT TARGET tavrel_fake_platform)
  add_library(tavrel_fake_platform OBJECT ${PROJECT_SOURCE_DIR}/tests/fake/fake_platform.cpp
    ${PROJECT_SOURCE_DIR}/tests/fake/fresh_process.cpp)
  target_include_directories(tavrel_fake_platform PUBLIC ${PROJECT_SOURCE_DIR}/tests/fake)
  target_link_libraries(tavrel_fake_platform PUBLIC tavrel_app)
endif()
if(NOT TARGET tavrel_e2e_harness AND NOT WIN32)
  add_library(tavrel_e2e_harness STATIC ${PROJECT_SOURCE_DIR}/tests/e2e/harness.cpp)
  target_include_directories(tavrel_e2e_harness PUBLIC ${PROJECT_SOURCE_DIR}/tests/e2e)
  target_link_libraries(tavrel_e2e_harness PUBLIC Threads::Threads util)
  target_compile_definitions(tavrel_e2e_harness PUBLIC
    TAVREL_BIN="$<TARGET_FILE:tavrel>" TAVREL_SIM_BIN="$<TARGET_FILE:tavrel-sim>")
  add_dependencies(tavrel_e2e_harness tavrel tavrel-sim)
endif()
