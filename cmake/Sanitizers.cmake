# QUELL_SANITIZE builds every target of the project (shared plug-in code, modules, tools,
# tests) with the given GCC/Clang sanitizers, e.g. "address,undefined" or "thread".
# The framework's modules compile inside our targets, so they are instrumented too.
set(QUELL_SANITIZE "" CACHE STRING "Sanitizers for every target: address,undefined | thread | empty for none")

function(quell_apply_sanitizers)
    if(NOT QUELL_SANITIZE)
        return()
    endif()

    string(REPLACE "," ";" wanted "${QUELL_SANITIZE}")
    foreach(sanitizer IN LISTS wanted)
        if(NOT sanitizer MATCHES "^(address|undefined|thread)$")
            message(FATAL_ERROR "QUELL_SANITIZE: unknown sanitizer '${sanitizer}' (address, undefined, thread)")
        endif()
    endforeach()
    if("thread" IN_LIST wanted AND "address" IN_LIST wanted)
        message(FATAL_ERROR "QUELL_SANITIZE: thread and address cannot be combined")
    endif()

    # Line tables are enough for the reports to name file and line, at a fraction of
    # the build time of full debug information.
    set(flags "-fsanitize=${QUELL_SANITIZE}" -fno-omit-frame-pointer -g1)
    if("undefined" IN_LIST wanted)
        # A report must end the process, or a test that prints it would still pass.
        list(APPEND flags -fno-sanitize-recover=all)
    endif()

    add_compile_options(${flags})
    add_link_options("-fsanitize=${QUELL_SANITIZE}")
    message(STATUS "Sanitizers for every target: ${QUELL_SANITIZE}")
endfunction()
