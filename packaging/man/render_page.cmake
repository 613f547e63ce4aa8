# Turns one scdoc source into its roff page.
# cmake -DSCDOC=... -DSOURCE=page.1.scd -DPAGE=page.1 -DEPOCH=seconds -P render_page.cmake
# The page's date is the release's (EPOCH), not the build's, so that a rebuild gives the same page.
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${SOURCE}" OUTPUT_VARIABLE roff
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "scdoc refused ${SOURCE}")
endif()
# The man macros turn hyphenation back on at .TH, with English patterns that cut French words in
# the wrong places; scdoc's own .nh comes before it.
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" roff "${roff}")
file(WRITE "${PAGE}" "${roff}")
