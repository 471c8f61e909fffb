# Debian's hardening for the release's Linux binaries (scripts/package.sh sets TARSEL_HARDENING): the
# flags dpkg-buildflags gives with all its hardening features on (fortified functions, stack
# protector, format checks, full RELRO, immediate binding; the compiler makes position-independent
# executables by default). Its optimisation level and debug information are left out, so that the
# code is the build type's, as without hardening, but for the hardening itself; so is its file
# prefix map, which names the build's folder (it only rewrites debug information and __FILE__), so
# that compiler caches serve clones in any folder.
option(TARSEL_HARDENING "Build with Debian's hardening flags, as dpkg-buildflags gives them" OFF)

if(TARSEL_HARDENING)
    find_program(TARSEL_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

    function(tarsel_debian_flags result)  # the dpkg-buildflags variables to read
        set(flags)
        foreach(variable ${ARGN})
            execute_process(
                COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                        "${TARSEL_DPKG_BUILDFLAGS}" --get ${variable}
                WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
            separate_arguments(output UNIX_COMMAND "${output}")
            list(APPEND flags ${output})
        endforeach()
        list(FILTER flags EXCLUDE REGEX "^(-g|-O.*|-ffile-prefix-map=.*)$")
        set(${result} ${flags} PARENT_SCOPE)
    endfunction()

    tarsel_debian_flags(TARSEL_HARDENING_COMPILE_FLAGS CPPFLAGS CXXFLAGS)
    tarsel_debian_flags(TARSEL_HARDENING_LINK_FLAGS LDFLAGS)
    add_compile_options(${TARSEL_HARDENING_COMPILE_FLAGS})
    add_link_options(${TARSEL_HARDENING_LINK_FLAGS})
    message(STATUS "Hardening: ${TARSEL_HARDENING_COMPILE_FLAGS} ${TARSEL_HARDENING_LINK_FLAGS}")
endif()
