# A whole download on a pseudo-terminal, as a ratio to the 2400-baud line.
add_executable(bench_download ${CMAKE_CURRENT_LIST_DIR}/bench_download.cpp)
target_link_libraries(bench_download PRIVATE tune)
