# Shared build settings: the JUCE configuration every binary of the project uses, and helpers that
# let tests and tools reuse a library's compiled JUCE instead of compiling it a second time.

# No web view, no network, no VST2 identity, no splash: the product needs none of them, and the
# first two would drag in WebKit and curl.
set(TARSEL_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0)

# Debian's JUCE uses the system's FLAC, Ogg/Vorbis, PNG, JPEG and zlib libraries instead of its
# bundled copies, but does not link them: the two libraries that carry compiled JUCE, TarselOpto and
# tarsel_hostkit, link them for every binary built on them.
if(WIN32)
    include("${CMAKE_CURRENT_LIST_DIR}/Windows.cmake")
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(TARSEL_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
        flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)
endif()

# Strict warnings for our own files only; JUCE's sources compile inside the same targets. Source
# properties belong to a folder's targets, so they are set in the folder that calls this.
function(tarsel_own_code_warnings)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS
            -Wall -Wextra -Wshadow -Wsign-conversion -Wconversion -Wno-float-conversion)
    endif()
endfunction()

# GCC 12 reports -Wdangling-pointer inside JUCE's own headers; it is their code, not ours.
function(tarsel_silence_juce_header_warnings target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
        target_compile_options(${target} PRIVATE -Wno-dangling-pointer)
    endif()
endfunction()

# Links a consumer to a library that already contains compiled JUCE modules, and gives it the
# module headers and definitions that library was built with (linking alone does not carry them,
# and linking the module targets again would compile JUCE a second time into the same binary).
function(tarsel_reuse_juce consumer provider)
    target_link_libraries(${consumer} PRIVATE ${provider})
    target_include_directories(${consumer} PRIVATE $<TARGET_PROPERTY:${provider},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${consumer} PRIVATE
        $<FILTER:$<TARGET_GENEX_EVAL:${provider},$<TARGET_PROPERTY:${provider},COMPILE_DEFINITIONS>>,EXCLUDE,JucePlugin_Build_|JUCE_SHARED_CODE>)
    tarsel_silence_juce_header_warnings(${consumer})
endfunction()
