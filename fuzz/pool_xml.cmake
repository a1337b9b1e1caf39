morvela_add_fuzzer(pool_xml pool_xml.cpp LIBS morvela_rules)
