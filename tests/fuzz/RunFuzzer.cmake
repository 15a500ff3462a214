# Runs a libFuzzer binary for a bounded time on a fresh copy of its seed corpus, so the
# corpus in the repository never takes up what the run generates. Any finding fails.
#
#   cmake -DFUZZER=<binary> -DSEEDS=<corpus folder> -DWORK=<scratch folder>
#         [-DDICTIONARY=<file>] [-DSECONDS=60] -P RunFuzzer.cmake

foreach(required FUZZER SEEDS WORK)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "RunFuzzer.cmake needs -D${required}=...")
    endif()
endforeach()
if(NOT DEFINED SECONDS)
    set(SECONDS 60)
endif()

set(corpus "${WORK}/corpus")
set(artifacts "${WORK}/artifacts")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${corpus}" "${artifacts}")
file(GLOB seeds "${SEEDS}/*")
file(COPY ${seeds} DESTINATION "${corpus}")

set(options -max_total_time=${SECONDS} -timeout=5 -rss_limit_mb=2048 -print_final_stats=1
    "-artifact_prefix=${artifacts}/")
if(DEFINED DICTIONARY)
    list(APPEND options "-dict=${DICTIONARY}")
endif()

execute_process(COMMAND "${FUZZER}" ${options} "${corpus}" RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} found a fault (exit ${result}); the input is in ${artifacts}")
endif()
