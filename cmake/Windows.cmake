# The Windows x86-64 build, cross-compiled with mingw-w64 (scripts/build-windows.sh): the image
# libraries JUCE needs, a self-contained static link and the module's version resource.

enable_language(RC)

set(TARSEL_WINDOWS_LIBRARIES "" CACHE PATH "Prefix holding the cross-built static libjpeg and libpng")

if(NOT EXISTS "${TARSEL_WINDOWS_LIBRARIES}/lib/libpng16.a" OR NOT EXISTS "${TARSEL_WINDOWS_LIBRARIES}/lib/libjpeg.a")
    message(FATAL_ERROR "No cross-built libjpeg and libpng in '${TARSEL_WINDOWS_LIBRARIES}': "
                        "build with scripts/build-windows.sh, which makes them first")
endif()

# Debian's JUCE has no FLAC or Ogg/Vorbis code of its own and there are no Windows builds of those
# libraries here; WAV and AIFF are all the tools need on Windows.
list(APPEND TARSEL_JUCE_DEFINITIONS JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)

# The image libraries every binary links (the audio-file ones stay empty). zlib is mingw's own
# (libz-mingw-w64-dev); -static below picks its static archive.
target_include_directories(tarsel_image_libraries INTERFACE "${TARSEL_WINDOWS_LIBRARIES}/include")
target_link_libraries(tarsel_image_libraries INTERFACE
    "${TARSEL_WINDOWS_LIBRARIES}/lib/libpng16.a" "${TARSEL_WINDOWS_LIBRARIES}/lib/libjpeg.a" z)

# A user's host has no libstdc++, libgcc or winpthread DLLs: every binary carries its runtime.
add_link_options(-static)

# The module file's version resource. JUCE 7 writes none for VST3 targets, so it is generated with
# juceaide's rcfile mode. Its numbering is the module file's own, separate from the VST3 class
# version; the fixed product version stays 0.0.0.0.
set(TARSEL_WINDOWS_FILE_VERSION 0.2.0)

function(tarsel_windows_module shared_code_target)
    get_target_property(generated ${shared_code_target} JUCE_GENERATED_SOURCES_DIRECTORY)
    get_target_property(product ${shared_code_target} JUCE_PRODUCT_NAME)
    get_target_property(company ${shared_code_target} JUCE_COMPANY_NAME)

    # juceaide's info file: key, unit separator, value, record separator.
    string(ASCII 30 RS)
    string(ASCII 31 US)
    set(info "${generated}/WindowsVersionInfo.txt")
    set(rc "${generated}/WindowsVersion.rc")
    file(CONFIGURE OUTPUT "${info}" CONTENT
        "EXECUTABLE_NAME${US}${product}${RS}PROJECT_NAME${US}${product}${RS}COMPANY_NAME${US}${company}${RS}VERSION${US}${TARSEL_WINDOWS_FILE_VERSION}${RS}")

    add_custom_command(OUTPUT "${rc}"
        COMMAND juce::juceaide rcfile "${info}" "${rc}"
        DEPENDS "${info}"
        VERBATIM)

    target_sources(${shared_code_target}_VST3 PRIVATE "${rc}")

    # The shipped module carries no symbols or debug information (the static runtime brings both).
    target_link_options(${shared_code_target}_VST3 PRIVATE -s)
endfunction()

# What a Windows user gets beside the plug-in, in the installer and the zip: the licence with the
# copyright notice before it, the release notes and the third-party notices.
set(TARSEL_WINDOWS_DOCUMENTS "${PROJECT_BINARY_DIR}/documents")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" TARSEL_GPL_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/LICENSE.txt.in" "${TARSEL_WINDOWS_DOCUMENTS}/LICENSE.txt" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/NEWS" "${TARSEL_WINDOWS_DOCUMENTS}/NEWS.txt" COPYONLY)
configure_file("${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt" "${TARSEL_WINDOWS_DOCUMENTS}/THIRD-PARTY-NOTICES.txt" COPYONLY)

# The installer (packaging/windows/Installer.nsi), made by NSIS's makensis from a bundle folder. The
# release's installer takes the project's version; the tests build an older one from the same script.
find_program(TARSEL_MAKENSIS makensis REQUIRED)
find_program(TARSEL_PERL perl REQUIRED)  # the installer script's step that names the uninstaller

#   tarsel_windows_installer(<target> <output exe> VERSION <x.y.z> BUNDLE <folder> [DOCUMENTS <folder>]
#                            [SCRIPT <nsi>] [DEPENDS <files or targets>...])
# DOCUMENTS holds LICENSE.txt, NEWS.txt and THIRD-PARTY-NOTICES.txt (by default the build's own);
# SCRIPT is another installer script, with the helpers it runs beside it (by default our own).
function(tarsel_windows_installer target output)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "VERSION;BUNDLE;DOCUMENTS;SCRIPT" "DEPENDS")
    if(NOT arg_DOCUMENTS)
        set(arg_DOCUMENTS "${TARSEL_WINDOWS_DOCUMENTS}")
    endif()
    set(script "${PROJECT_SOURCE_DIR}/packaging/windows/Installer.nsi")
    if(arg_SCRIPT)
        set(script "${arg_SCRIPT}")
    endif()
    set(documents LICENSE.txt NEWS.txt THIRD-PARTY-NOTICES.txt)
    list(TRANSFORM documents PREPEND "${arg_DOCUMENTS}/")
    add_custom_command(OUTPUT "${output}"
        COMMAND "${TARSEL_MAKENSIS}" -V2 "-DVERSION=${arg_VERSION}" "-DBUNDLE=${arg_BUNDLE}" "-DDOCS=${arg_DOCUMENTS}"
                "-DOUTFILE=${output}" "${script}"
        DEPENDS "${script}" "${PROJECT_SOURCE_DIR}/packaging/windows/NameUninstaller.pl"
                "${PROJECT_SOURCE_DIR}/packaging/windows/UnwrapLicence.pl" ${documents} ${arg_DEPENDS}
        VERBATIM)
    add_custom_target(${target} DEPENDS "${output}")
    set_target_properties(${target} PROPERTIES TARSEL_INSTALLER_FILE "${output}")
endfunction()
