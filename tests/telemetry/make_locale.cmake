# Generates the de_DE.UTF-8 locale into LOCALE_DIR (for tests that need a comma-decimal
# locale on systems that have none installed). A failure is reported, not fatal: the tests
# then say which locale is missing.
execute_process(COMMAND localedef -i de_DE -f UTF-8 ${LOCALE_DIR}/de_DE.UTF-8
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT EXISTS ${LOCALE_DIR}/de_DE.UTF-8/LC_NUMERIC)
    message(WARNING "localedef could not generate de_DE.UTF-8 (${result}): ${errors}")
endif()
file(TOUCH ${STAMP})
