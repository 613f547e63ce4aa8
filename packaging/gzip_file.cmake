# Compresses one file as Debian wants it: maximum compression, no name or time stamp inside.
# cmake -DGZIP=... -DINPUT=file -DOUTPUT=file.gz -P gzip_file.cmake
execute_process(COMMAND "${GZIP}" -9n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "gzip failed on ${INPUT}")
endif()
