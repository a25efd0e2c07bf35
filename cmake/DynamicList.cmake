# cmake -DMODULES=<shared object>,... -DOUT=<file> -P DynamicList.cmake
# Writes a linker dynamic list of the symbols the MODULES take from outside
# themselves; the program links with it, so that it exports just those.
string(REPLACE "," ";" MODULES "${MODULES}")
set(symbols "")
foreach(module ${MODULES})
  execute_process(COMMAND nm -D --undefined-only --format=posix ${module}
                  OUTPUT_VARIABLE undefined RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${module}")
  endif()
  string(APPEND symbols "${undefined}")
endforeach()
string(REGEX REPLACE "([^ @\n]+)[^\n]*\n" "  \\1;\n" symbols "${symbols}")
file(WRITE ${OUT}.new "{\n${symbols}};\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.new ${OUT})
