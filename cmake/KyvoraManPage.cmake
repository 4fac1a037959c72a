# Writes one tool's man page from its --help with help2man (run by the build):
#   cmake -DHELP2MAN=... -DTOOL=<exe> -DNAME=<summary> -DVERSION=... -DOUT=<page> -P KyvoraManPage.cmake
# A tool whose --help fails gets no page and a warning, not a broken build;
# the install check (scripts/checks/80-install.sh) names the missing page.
get_filename_component(tool ${TOOL} NAME)
# help2man takes whatever the tool prints; a page is only worth writing from
# a --help that succeeds.
execute_process(COMMAND ${TOOL} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT})
  message(WARNING "no man page for ${tool}: '${tool} --help' exits with ${rc}:\n${err}${out}")
  return()
endif()
execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 --name=${NAME} --version-string=${VERSION}
          --source=Kyvora --output=${OUT}.tmp ${TOOL}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  file(RENAME ${OUT}.tmp ${OUT})
else()
  file(REMOVE ${OUT}.tmp ${OUT})
  message(WARNING "no man page for ${tool}: help2man failed:\n${err}${out}")
endif()
