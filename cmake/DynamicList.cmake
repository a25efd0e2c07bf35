# cmake -DMODULE=<shared object> -DOUT=<file> -P DynamicList.cmake
# Writes a linker dynamic list of the symbols MODULE takes from outside
# itself; the program links with it, so that it exports just those.
execute_process(COMMAND nm -D --undefined-only --format=posix ${MODULE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX REPLACE "([^ @\n]+)[^\n]*\n" "  \\1;\n" symbols "${symbols}")
file(WRITE ${OUT}.new "{\n${symbols}};\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.new ${OUT})
