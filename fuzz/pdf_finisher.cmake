morvela_add_fuzzer(pdf_finisher ${CMAKE_CURRENT_SOURCE_DIR}/pdf_finisher.cpp LIBS morvela_report_pdf)
if(MORVELA_FUZZ)
  # Coverage and sanitizers inside the pass and its reader, not only in the target's own file.
  target_compile_options(morvela_report_pdf PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
endif()
