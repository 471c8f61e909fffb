// Runs a fuzz target over saved inputs without a fuzzing engine, so the seed corpus and every
// input that once crashed are replayed by the ordinary test run.
#include "FuzzSupport.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <iostream>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

int main (int argc, char** argv)
{
    LLVMFuzzerInitialize (&argc, &argv);
    int count = 0;

    for (int i = 1; i < argc; ++i)
    {
        const juce::File folder (juce::String::fromUTF8 (argv[i]));

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        {
            juce::MemoryBlock data;
            if (! file.loadFileAsData (data))
            {
                std::cerr << "cannot read " << file.getFullPathName() << "\n";
                return 1;
            }

            LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (data.getData()), data.getSize());
            ++count;
        }
    }

    std::cout << "replayed " << count << " inputs\n";
    FuzzSupport::stopJuce();
    return count > 0 ? 0 : 1;
}
