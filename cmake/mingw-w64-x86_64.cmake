# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, which std::thread and Qt need). Libraries and packages are looked up
# only in the MinGW sysroot and in the prefixes given by CMAKE_PREFIX_PATH, so
# the host's Linux libraries are never picked up by mistake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(WERTAL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WERTAL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WERTAL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${WERTAL_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${WERTAL_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
