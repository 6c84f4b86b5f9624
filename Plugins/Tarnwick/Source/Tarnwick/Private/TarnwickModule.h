#pragma once

#include "Modules/ModuleInterface.h"

// The library's module: nothing happens at start-up or shut-down; the work starts with the client object.
class FTarnwickModule : public IModuleInterface
{
public:
    void StartupModule() override;
    void ShutdownModule() override;
};
