morvela_add_fuzzer(picture_bmp ${CMAKE_CURRENT_SOURCE_DIR}/picture_bmp.cpp LIBS morvela_report)
