morvela_add_fuzzer(picture_jpeg2000 picture_jpeg2000.cpp LIBS morvela_picture Qt6::Gui)
