# The tool tests run the real programs of the program folder on the sample data.
add_dependencies(tariff_tests tarifdump tarifscramble tariff_data)
