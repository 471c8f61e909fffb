# Toolchain for cross-compiling the Windows x86-64 module on Debian with mingw-w64.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARSEL_MINGW_TRIPLE x86_64-w64-mingw32)

# The -posix compilers: JUCE uses std::thread and std::mutex, which the win32-thread ones lack.
set(CMAKE_C_COMPILER ${TARSEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARSEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARSEL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARSEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
