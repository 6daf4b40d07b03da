# Fails when an object of the engine's library takes a guard: a static initialised on first use,
# whose first use may then wait for a lock. The audio thread must never wait, so every static of
# the engine is constant-initialised or set up while preparing.
# cmake -DNM=<nm> -DLIBRARY=<static library> -P NoLazyStatics.cmake
execute_process(COMMAND ${NM} -A ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()
# The scan is only as good as its input: the library's own entry point must be among the symbols.
if(NOT symbols MATCHES "ReverbEngine[0-9A-Za-z_]*Process")
    message(FATAL_ERROR "${NM} lists no ReverbEngine::Process in ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]*__cxa_guard_acquire[^\n]*" guards "${symbols}")
if(guards)
    string(REPLACE ";" "\n" guards "${guards}")
    message(FATAL_ERROR "lazily initialised statics (a guard) in:\n${guards}")
endif()
message(STATUS "no guard in ${LIBRARY}")
