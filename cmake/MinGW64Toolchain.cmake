# Cross-builds the Windows x64 modules with Debian's mingw-w64 (posix thread model, for
# std::thread and std::mutex). Everything is linked statically, so the modules and
# programs need no DLL beyond those every Windows has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUELL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUELL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUELL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUELL_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QUELL_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUELL_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers of the target only; programs (the framework's juceaide) of the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUELL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The C and C++ run-times and winpthread go into each binary.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The image codecs built for the target from Debian's sources (scripts/build-windows).
if(QUELL_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH "${QUELL_WINDOWS_DEPS}")
endif()

# Debian's framework is the same source for both targets; its package files live with the
# build machine's libraries.
if(NOT JUCE_DIR)
    file(GLOB QUELL_JUCE_DIRS /usr/lib/*/cmake/JUCE-7.0.5 /usr/lib/cmake/JUCE-7.0.5)
    list(GET QUELL_JUCE_DIRS 0 JUCE_DIR)
    set(JUCE_DIR "${JUCE_DIR}" CACHE PATH "")
endif()
