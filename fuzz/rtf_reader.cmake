morvela_add_fuzzer(rtf_reader rtf_reader.cpp LIBS morvela_rtf Qt6::Gui)
