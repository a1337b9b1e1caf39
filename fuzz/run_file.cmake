morvela_add_fuzzer(run_file ${CMAKE_CURRENT_SOURCE_DIR}/run_file.cpp LIBS morvela_report)
