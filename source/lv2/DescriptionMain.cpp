// tarsel-lv2-description: writes the LV2 bundle's description (manifest.ttl, the plug-in's own
// file and its factory presets) from the parameter table, the factory presets and the port list,
// so that each fact is written once.
//   tarsel-lv2-description BUNDLE_FOLDER BINARY_FILE_NAME URI VERSION
#include "Lv2Ports.h"
#include "../editor/MeterRange.h"
#include "../processor/FactoryPresetTable.h"
#include "../processor/ParameterTable.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

namespace
{
    constexpr const char* descriptionFile = "tarsel-opto.ttl";
    constexpr const char* presetsFile = "presets.ttl";

    /** A decimal Turtle reads as a number: "-48.0", "0.01". */
    std::string decimal (float value)
    {
        std::ostringstream text;
        // Nine significant digits are enough to tell any two different floats apart.
        text << std::setprecision (9) << value;
        auto result = text.str();
        // A whole number prints without a point, so -48 comes out as "-48" and gains ".0". Text
        // that already has a point or an exponent stays as it is.
        return result.find_first_of (".e") == std::string::npos ? result + ".0" : result;
    }

    /** The name a host shows beside the value and its unit: the parameter's name without the unit
        it gives in brackets, since the port names the unit itself.
    */
    std::string portName (const char* parameterName)
    {
        // Cuts at the first space followed by an opening bracket, so "Level (dB)" would become
        // "Level". A name without that pair is returned whole.
        std::string name (parameterName);
        const auto bracket = name.find (" (");
        return bracket == std::string::npos ? name : name.substr (0, bracket);
    }

    // Null means the port has no unit, and controlPort then leaves the units line out. The switch
    // has no default label, so that a compiler which checks enum switches can point out a Unit
    // added later.
    const char* unitOf (ParameterTable::Unit unit)
    {
        switch (unit)
        {
            case ParameterTable::Unit::decibels:
                return "units:db";
            case ParameterTable::Unit::milliseconds:
                return "units:ms";
            case ParameterTable::Unit::ratio:
            case ParameterTable::Unit::fraction:
                break;
        }

        return nullptr;
    }

    /** An audio port, the left or right channel of the stereo input or output. */
    void audioPort (std::ostream& out, const std::string& uri, uint32_t index, bool input, bool left,
                    const char* symbol, const char* name)
    {
        // The group's URI, the plug-in's with ":input" or ":output" added, has to match the groups
        // pluginDescription declares. The block ends in a semicolon, not a full stop, because more
        // properties of the plug-in follow it.
        out << "\tlv2:port [\n"
            << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
            << "\t\tlv2:index " << index << " ;\n"
            << "\t\tlv2:symbol \"" << symbol << "\" ;\n"
            << "\t\tlv2:name \"" << name << "\" ;\n"
            << "\t\tpg:group <" << uri << (input ? ":input" : ":output") << "> ;\n"
            << "\t\tlv2:designation pg:" << (left ? "left" : "right") << "\n"
            << "\t] ;\n";
    }

    /** A control input's range and default; a switch is a toggle from 0 to 1. */
    void controlPort (std::ostream& out, uint32_t index, const char* symbol, const std::string& name,
                      float minimum, float maximum, float defaultValue, const char* unit,
                      const char* extra, bool toggle)
    {
        // The text in extra goes in unchanged, so it must be empty or whole property lines with
        // their own tabs, semicolon and newline. The maximum comes last and has no semicolon, as
        // it closes the port's property list. Both branches of the unit's conditional are strings,
        // so a null unit is never streamed.
        out << "\tlv2:port [\n"
            << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
            << "\t\tlv2:index " << index << " ;\n"
            << "\t\tlv2:symbol \"" << symbol << "\" ;\n"
            << "\t\tlv2:name \"" << name << "\" ;\n"
            << extra
            << (toggle ? "\t\tlv2:portProperty lv2:toggled ;\n" : "")
            << (unit != nullptr ? std::string ("\t\tunits:unit ") + unit + " ;\n" : std::string())
            << "\t\tlv2:default " << decimal (defaultValue) << " ;\n"
            << "\t\tlv2:minimum " << decimal (minimum) << " ;\n"
            << "\t\tlv2:maximum " << decimal (maximum) << "\n"
            << "\t] ;\n";
    }

    /** A control output: a value the plug-in reports; the caller ends the statement. */
    void outputControlPort (std::ostream& out, uint32_t index, const char* symbol, const char* name, const char* extra,
                            const char* unit, const std::string& minimum, const std::string& maximum)
    {
        out << "\tlv2:port [\n"
            << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
            << "\t\tlv2:index " << index << " ;\n"
            << "\t\tlv2:symbol \"" << symbol << "\" ;\n"
            << "\t\tlv2:name \"" << name << "\" ;\n"
            << extra
            << "\t\tunits:unit " << unit << " ;\n"
            << "\t\tlv2:minimum " << minimum << " ;\n"
            << "\t\tlv2:maximum " << maximum << "\n"
            << "\t]";
    }

    std::string pluginDescription (const std::string& uri, const std::string& binary, const std::string& version, int minorVersion, int microVersion)
    {
        std::ostringstream out;
        out << "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
               "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
               "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
               "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
               "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
               "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
               "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
               "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
               "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
               "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

        // Stereo in and out, so that hosts pair the channels.
        for (const auto* group : { "input", "output" })
            out << "<" << uri << ":" << group << ">\n"
                << "\ta pg:" << (group[0] == 'i' ? "InputGroup" : "OutputGroup") << " , pg:StereoGroup ;\n"
                << "\tlv2:name \"" << (group[0] == 'i' ? "Input" : "Output") << "\" ;\n"
                << "\tlv2:symbol \"" << group << "\" .\n\n";

        out << "<" << uri << ">\n"
            << "\ta lv2:CompressorPlugin , doap:Project ;\n"
            << "\tdoap:name \"Vorn Tarsel Opto\" ;\n"
            << "\tdoap:maintainer [\n\t\tfoaf:name \"Vorn Audio\"\n\t] ;\n"
            << "\tlv2:minorVersion " << minorVersion << " ;\n"
            << "\tlv2:microVersion " << microVersion << " ;\n"
            // The whole version, as the VST3 module names it; LV2's own numbering has no major.
            << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision \"" << version << "\"\n\t] ;\n"
            << "\tlv2:requiredFeature urid:map ;\n"
            << "\tlv2:optionalFeature lv2:hardRTCapable , opts:options ;\n"
            << "\topts:supportedOption bufsz:maxBlockLength ;\n"
            << "\tlv2:extensionData state:interface ;\n"
            << "\tui:ui <" << uri << ":UI> ;\n"
            << "\tpg:mainInput <" << uri << ":input> ;\n"
            << "\tpg:mainOutput <" << uri << ":output> ;\n";

        audioPort (out, uri, Lv2Ports::audioIn1, true, true, Lv2Ports::audioInSymbols[0], "Audio In 1");
        audioPort (out, uri, Lv2Ports::audioIn2, true, false, Lv2Ports::audioInSymbols[1], "Audio In 2");
        audioPort (out, uri, Lv2Ports::audioOut1, false, true, Lv2Ports::audioOutSymbols[0], "Audio Out 1");
        audioPort (out, uri, Lv2Ports::audioOut2, false, false, Lv2Ports::audioOutSymbols[1], "Audio Out 2");

        for (std::size_t i = 0; i < ParameterTable::knobs.size(); ++i)
        {
            const auto& knob = ParameterTable::knobs[i];
            controlPort (out, Lv2Ports::parameterPort (i), knob.id, portName (knob.name), knob.minimum, knob.maximum,
                         knob.defaultValue, unitOf (knob.unit), "", false);
        }

        const auto& bypass = ParameterTable::bypass;
        controlPort (out, Lv2Ports::parameterPort (ParameterTable::knobs.size()), bypass.id, bypass.name,
                     0.0f, 1.0f, bypass.defaultValue ? 1.0f : 0.0f, nullptr, "", true);

        // The host's own bypass, which it shows as its switch rather than as a control.
        controlPort (out, Lv2Ports::enabled, Lv2Ports::enabledSymbol, "Enabled", 0.0f, 1.0f, 1.0f, nullptr,
                     "\t\tlv2:designation lv2:enabled ;\n", true);

        outputControlPort (out, Lv2Ports::latency, Lv2Ports::latencySymbol, "Latency",
                           "\t\tlv2:designation lv2:latency ;\n"
                           "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;\n",
                           "units:frame", "0", "0");
        out << " ;\n";

        // The needle's value, for hosts that show an output control as a meter (a plain number,
        // neither integer nor toggle, shown on their generic views), on the needle's scale.
        outputControlPort (out, Lv2Ports::gainReduction, Lv2Ports::gainReductionSymbol, "Gain Reduction", "",
                           "units:db", "0.0", decimal (MeterFeed::meterRangeDb));
        out << " .\n\n";

        // The editor, embedded in the host's window; it reads the processor directly, scales to
        // the host's scale and passes the editor's changes to the host's control ports.
        out << "<" << uri << ":UI>\n"
            << "\ta ui:X11UI ;\n"
            << "\tui:binary <" << binary << "> ;\n"
            << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
            << "\tlv2:optionalFeature ui:resize , ui:touch , opts:options , urid:map ;\n"
            << "\tlv2:extensionData ui:idleInterface , ui:resize , opts:interface ;\n"
            << "\topts:supportedOption ui:scaleFactor .\n";

        return out.str();
    }

    /** A factory preset's URI: the plug-in's, then its name in lower case with dashes for spaces
        ("urn:vorn-audio:tarsel-opto:preset:vocal-tarsel"). Hosts keep it in sessions and in their
        own preset lists, so a preset's name never changes either.
    */
    std::string presetUri (const std::string& uri, const char* name)
    {
        std::string slug;

        for (const auto* c = name; *c != 0; ++c)
            slug += *c == ' ' ? '-' : (char) std::tolower ((unsigned char) *c);

        return uri + ":preset:" + slug;
    }

    /** The factory presets as LV2 presets: the six knobs' ports only, so that a preset leaves
        Bypass and the host's enable as they are, and no state, which would set Bypass too.
    */
    std::string presetsDescription (const std::string& uri)
    {
        std::ostringstream out;
        out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
               "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";

        for (const auto& preset : FactoryPresets::factoryPresets)
        {
            out << "\n<" << presetUri (uri, preset.name) << ">\n"
                << "\ta pset:Preset ;\n"
                << "\tlv2:appliesTo <" << uri << "> ;\n"
                << "\trdfs:label \"" << preset.name << "\" ;\n"
                << "\tlv2:port ";

            for (std::size_t i = 0; i < preset.values.size(); ++i)
                out << (i == 0 ? "" : " , ") << "[\n"
                    << "\t\tlv2:symbol \"" << ParameterTable::knobs[i].id << "\" ;\n"
                    << "\t\tpset:value " << decimal (preset.values[i]) << "\n"
                    << "\t]";

            out << " .\n";
        }

        return out.str();
    }

    std::string manifest (const std::string& uri, const std::string& binary)
    {
        std::ostringstream out;
        out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
               "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
               "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n"
            << "<" << uri << ">\n"
            << "\ta lv2:Plugin ;\n"
            << "\tlv2:binary <" << binary << "> ;\n"
            << "\trdfs:seeAlso <" << descriptionFile << "> .\n\n"
            << "<" << uri << ":UI>\n"
            << "\ta ui:X11UI ;\n"
            << "\tui:binary <" << binary << "> ;\n"
            << "\trdfs:seeAlso <" << descriptionFile << "> .\n";

        // Hosts list a plug-in's presets from the manifest and read their values when one is chosen.
        for (const auto& preset : FactoryPresets::factoryPresets)
            out << "\n<" << presetUri (uri, preset.name) << ">\n"
                << "\ta pset:Preset ;\n"
                << "\tlv2:appliesTo <" << uri << "> ;\n"
                << "\trdfs:seeAlso <" << presetsFile << "> .\n";

        return out.str();
    }

    bool write (const std::string& path, const std::string& text)
    {
        // Truncating replaces a file left by an earlier run, and binary mode keeps the line ends
        // as written on every platform.
        std::ofstream file (path, std::ios::binary | std::ios::trunc);
        file << text;
        // A file that could not be opened leaves the stream in a failed state, and the output
        // above then does nothing, so this gives false without a separate check.
        return static_cast<bool> (file);
    }
}

int main (int argc, char* argv[])
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: tarsel-lv2-description BUNDLE_FOLDER BINARY_FILE_NAME URI VERSION\n");
        return 2;
    }

    const std::string folder (argv[1]), binary (argv[2]), uri (argv[3]);
    int major = 0, minor = 0, micro = 0;

    if (std::sscanf (argv[4], "%d.%d.%d", &major, &minor, &micro) != 3)
    {
        std::fprintf (stderr, "tarsel-lv2-description: the version must read MAJOR.MINOR.MICRO, not '%s'\n", argv[4]);
        return 2;
    }

    if (! write (folder + "/manifest.ttl", manifest (uri, binary))
        || ! write (folder + "/" + descriptionFile, pluginDescription (uri, binary, argv[4], minor, micro))
        || ! write (folder + "/" + presetsFile, presetsDescription (uri)))
    {
        std::fprintf (stderr, "tarsel-lv2-description: cannot write into %s\n", folder.c_str());
        return 1;
    }

    return 0;
}
