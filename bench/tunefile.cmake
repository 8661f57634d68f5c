# Load and save of a 1,000,000-line tune file, as ratios to plain read and write.
add_executable(bench_tunefile ${CMAKE_CURRENT_LIST_DIR}/bench_tunefile.cpp)
target_link_libraries(bench_tunefile PRIVATE tunvale_app files)
