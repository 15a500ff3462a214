# cmake -DOBJDUMP=... -DFILES=a;b -P CheckImports.cmake
# Fails when a Windows binary imports a DLL that does not come with Windows: the run-times
# (libstdc++, libgcc, winpthread) and the image codecs are to be linked in.
cmake_minimum_required(VERSION 3.22)

set(system_dlls
    advapi32 comdlg32 dxgi gdi32 imm32 iphlpapi kernel32 msvcrt ole32 oleaut32 rpcrt4 shell32
    shlwapi user32 version wininet winmm ws2_32 wsock32)

foreach(file IN LISTS FILES)
    execute_process(COMMAND "${OBJDUMP}" -p "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${OBJDUMP} cannot read ${file}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
    if(NOT imports)
        message(FATAL_ERROR "${file}: no imports found")
    endif()
    foreach(line IN LISTS imports)
        string(REGEX REPLACE "DLL Name: ([^.]+)\\.[dD][lL][lL].*" "\\1" name "${line}")
        string(TOLOWER "${name}" name)
        if(NOT name IN_LIST system_dlls)
            message(FATAL_ERROR "${file} imports ${name}.dll, which does not come with Windows")
        endif()
    endforeach()
    message(STATUS "${file}: system DLLs only")
endforeach()
