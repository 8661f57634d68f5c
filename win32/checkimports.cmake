# Fails the build when PROGRAM imports one of the DELAYED DLLs the ordinary
# way, at start (cmake -DOBJDUMP=... -DPROGRAM=... -DDELAYED=a;b -P).
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${OBJDUMP} could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]*" imports "${headers}")
string(TOLOWER "${imports}" imports)
foreach(dll IN LISTS DELAYED)
    string(TOLOWER "${dll}" dll)
    if(imports MATCHES "dll name: ${dll}\\.dll")
        message(FATAL_ERROR "${PROGRAM} imports ${dll}.dll at start; its functions belong in the delay-loaded list")
    endif()
endforeach()
