// Read ahead of JUCE's VST3 client: its factory entry point gets another name and is not exported,
// so that the module's own GetPluginFactory (ModuleFactory.cpp) can wrap it.
#pragma once

// The SDK's platform header declares the export attribute; it is included once, here, and the
// attribute emptied for the rest of the client, which uses it for the factory function alone.
#include <pluginterfaces/base/fplatform.h>

#undef SMTG_EXPORT_SYMBOL
#define SMTG_EXPORT_SYMBOL

#define GetPluginFactory juceClientGetPluginFactory
