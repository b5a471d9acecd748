# Cross-compiles for 64-bit Windows with mingw-w64. The -posix compilers: the default ones use win32 threads,
# which leave GCC 12's std::thread and std::mutex out.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TEMBREL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TEMBREL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TEMBREL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TEMBREL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TEMBREL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine finds no mingw runtime DLLs: every program carries libgcc, libstdc++ and winpthread itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
