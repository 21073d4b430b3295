# Unpacks a gzipped PCF font and converts it to BDF for the font generator.
# Usage: cmake -DGZIP=<tool> -DPCF2BDF=<tool> -DINPUT=<x.pcf.gz> -DOUTPUT=<x.bdf> -P pcf_to_bdf.cmake
get_filename_component(out_dir ${OUTPUT} DIRECTORY)
get_filename_component(out_name ${OUTPUT} NAME_WE)
set(pcf ${out_dir}/${out_name}.pcf)
execute_process(COMMAND ${GZIP} -dc ${INPUT} OUTPUT_FILE ${pcf} RESULT_VARIABLE unpacked)
if(NOT unpacked EQUAL 0)
  message(FATAL_ERROR "gzip could not unpack ${INPUT}: ${unpacked}")
endif()
execute_process(COMMAND ${PCF2BDF} -o ${OUTPUT} ${pcf} RESULT_VARIABLE converted)
if(NOT converted EQUAL 0)
  message(FATAL_ERROR "pcf2bdf could not convert ${pcf}: ${converted}")
endif()
