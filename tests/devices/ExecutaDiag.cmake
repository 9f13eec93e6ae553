# Runs orvel-diag with ENTRADA on standard input; checks the exit code CODIGO and, when ESPERADO is
# given, that standard output matches that file exactly.
execute_process(COMMAND ${PROGRAMA} ${ARGUMENTOS}
    INPUT_FILE ${ENTRADA}
    OUTPUT_VARIABLE saida
    ERROR_VARIABLE erro
    RESULT_VARIABLE codigo)
if(NOT codigo STREQUAL CODIGO)
    message(FATAL_ERROR "código de saída ${codigo}, esperado ${CODIGO}\n${erro}")
endif()
if(DEFINED ESPERADO)
    file(READ ${ESPERADO} esperado)
    if(NOT saida STREQUAL esperado)
        message(FATAL_ERROR "saída:\n${saida}\nesperada:\n${esperado}")
    endif()
endif()
if(NOT CODIGO EQUAL 0 AND erro STREQUAL "")
    message(FATAL_ERROR "falhou sem dizer por quê")
endif()
