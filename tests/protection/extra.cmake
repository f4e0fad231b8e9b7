# Included by vorlando_test_folder(protection ...): the RAS stand-in's
# manager and tools, and the configuration the settings read.
add_dependencies(protection_tests rasapi_all config_dat)
