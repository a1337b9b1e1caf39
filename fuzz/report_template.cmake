morvela_add_fuzzer(report_template_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/report_template_fuzz.cpp LIBS morvela_report)
if(MORVELA_FUZZ)
  # Coverage and sanitizers inside the reader itself, not only in the target's own file.
  target_compile_options(morvela_report PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
endif()
