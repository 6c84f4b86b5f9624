/*
 * Gives the engine the module class; its hooks are empty.
 */
#include "TarnwickModule.h"

#include "Modules/ModuleManager.h"

void FTarnwickModule::StartupModule() {}

void FTarnwickModule::ShutdownModule() {}

IMPLEMENT_MODULE(FTarnwickModule, Tarnwick)
