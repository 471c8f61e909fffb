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
# bundled copies, but does not link them. The two libraries that carry compiled JUCE link them for
# every binary built on them: TarselOpto the image libraries (PNG, JPEG, zlib), which JUCE's graphics
# need; tarsel_hostkit those and the audio-file libraries (FLAC, Ogg/Vorbis), which only the tools
# and tests read files with. The plug-ins read no audio file and link none of those.
add_library(tarsel_image_libraries INTERFACE)
add_library(tarsel_audio_file_libraries INTERFACE)

# A build for other Linux systems than the one it is made on (the release's, scripts/package.sh)
# links what their package names and library versions differ in statically: PNG and JPEG from
# position-independent builds of Debian's own sources in this prefix (scripts/image-libraries.sh;
# Debian's static archives cannot go into a shared object), FLAC and Ogg/Vorbis from Debian's static
# archives (only executables link them). Their symbols stay hidden inside each binary, so a host
# that loads its own copies of those libraries never meets ours.
set(TARSEL_STATIC_LIBRARIES "" CACHE PATH
    "Prefix holding position-independent static libpng and libjpeg: link those and Debian's static FLAC and Ogg/Vorbis")

if(WIN32)
    include("${CMAKE_CURRENT_LIST_DIR}/Windows.cmake")
elseif(TARSEL_STATIC_LIBRARIES)
    foreach(archive libpng16.a libjpeg.a)
        if(NOT EXISTS "${TARSEL_STATIC_LIBRARIES}/lib/${archive}")
            message(FATAL_ERROR "No ${archive} in '${TARSEL_STATIC_LIBRARIES}/lib': scripts/image-libraries.sh makes it")
        endif()
    endforeach()

    find_package(PkgConfig REQUIRED)
    pkg_check_modules(TARSEL_ZLIB REQUIRED IMPORTED_TARGET zlib)
    target_include_directories(tarsel_image_libraries SYSTEM BEFORE INTERFACE "${TARSEL_STATIC_LIBRARIES}/include")
    target_link_libraries(tarsel_image_libraries INTERFACE
        "${TARSEL_STATIC_LIBRARIES}/lib/libpng16.a" "${TARSEL_STATIC_LIBRARIES}/lib/libjpeg.a" PkgConfig::TARSEL_ZLIB m)
    target_link_options(tarsel_image_libraries INTERFACE "LINKER:--exclude-libs,libpng16.a:libjpeg.a")

    # Debian's JUCE links the system's shared libpng and libjpeg into each plug-in and app target
    # of its own making, through this target of its package: here those come from the archives.
    set_target_properties(pkgconfig_JUCE_IMG_LINUX_DEPS PROPERTIES
        INTERFACE_LINK_LIBRARIES tarsel_image_libraries
        INTERFACE_INCLUDE_DIRECTORIES "${TARSEL_STATIC_LIBRARIES}/include")

    pkg_check_modules(TARSEL_AUDIO_FILE_HEADERS REQUIRED flac vorbis vorbisenc vorbisfile ogg)
    set(archives)
    foreach(name FLAC vorbisenc vorbisfile vorbis ogg)
        find_library(TARSEL_STATIC_${name} NAMES lib${name}.a REQUIRED)
        list(APPEND archives "${TARSEL_STATIC_${name}}")
    endforeach()
    target_include_directories(tarsel_audio_file_libraries SYSTEM INTERFACE ${TARSEL_AUDIO_FILE_HEADERS_INCLUDE_DIRS})
    target_link_libraries(tarsel_audio_file_libraries INTERFACE ${archives} m)
    target_link_options(tarsel_audio_file_libraries INTERFACE
        "LINKER:--exclude-libs,libFLAC.a:libvorbisenc.a:libvorbisfile.a:libvorbis.a:libogg.a")
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(TARSEL_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
    pkg_check_modules(TARSEL_AUDIO_FILE_LIBS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
    target_link_libraries(tarsel_image_libraries INTERFACE PkgConfig::TARSEL_IMAGE_LIBS)
    target_link_libraries(tarsel_audio_file_libraries INTERFACE PkgConfig::TARSEL_AUDIO_FILE_LIBS)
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
