# Mends the LV2 description that juce_lv2_helper writes beside the built library, so that it
# validates against LV2's own definitions (lv2_validate) and tells hosts the parameters' units.
# Run as `cmake -DBUNDLE=<folder> -P Lv2Description.cmake` after the helper.
#
# JUCE 7.0.5 writes a few statements that LV2 does not allow. Each mend below replaces
# an exact text; if JUCE ever writes something else, the build stops here rather than ship an
# unchecked description.

if(NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "no LV2 bundle at '${BUNDLE}'")
endif()

function(tarsel_mend file_var from to)
    string(FIND "${${file_var}}" "${from}" at)

    if(at EQUAL -1)
        message(FATAL_ERROR "the LV2 description no longer holds the text this script mends:\n${from}")
    endif()

    string(REPLACE "${from}" "${to}" mended "${${file_var}}")
    set(${file_var} "${mended}" PARENT_SCOPE)
endfunction()

#===================================================================================================
file(READ "${BUNDLE}/manifest.ttl" manifest)

# The one "Default" program becomes a host preset that selects program 0, which changes nothing:
# a preset that does nothing would only mislead, and its state property is undefined in LV2.
string(REGEX REPLACE "<[^>\n]*:preset1>\n\ta pset:Preset ;\n[^\n]*\n[^\n]*\n[^\n]*\n\n" "" mended "${manifest}")

if(mended STREQUAL manifest)
    message(FATAL_ERROR "the LV2 manifest no longer holds the one program's preset")
endif()

file(WRITE "${BUNDLE}/manifest.ttl" "${mended}")

#===================================================================================================
file(READ "${BUNDLE}/dsp.ttl" dsp)

# Hosts file the plug-in under LV2's compressor class. A maintainer and a release describe a
# doap:Project; and with no website or e-mail address the empty <> would name the description
# file itself as both.
tarsel_mend(dsp "\ta lv2:Plugin ;\n\tdoap:name" "\ta lv2:CompressorPlugin , doap:Project ;\n\tdoap:name")
tarsel_mend(dsp "\t\tfoaf:homepage <> ;\n\t\tfoaf:mbox <> ;\n" "")

# Port properties belong to ports; the bypass parameter keeps its two labelled values.
tarsel_mend(dsp "\tlv2:portProperty lv2:enumeration , lv2:toggled ;\n" "")

# The unit a parameter's name gives in brackets, as an LV2 unit.
tarsel_mend(dsp "(dB)\" ;\n" "(dB)\" ;\n\tunits:unit units:db ;\n")
tarsel_mend(dsp "(ms)\" ;\n" "(ms)\" ;\n\tunits:unit units:ms ;\n")

file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

#===================================================================================================
file(READ "${BUNDLE}/ui.ttl" ui)

# ui:noUserResize is a feature, not extension data; opts:interface is extension data, not a feature.
tarsel_mend(ui "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;\n" "\t\topts:interface ,\n\t\tui:resize ;\n")
tarsel_mend(ui "\t\topts:interface ,\n\t\topts:options ;\n" "\t\topts:options ;\n")

file(WRITE "${BUNDLE}/ui.ttl" "${ui}")
