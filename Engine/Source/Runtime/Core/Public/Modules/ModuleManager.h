#pragma once

#include "Containers/Array.h"
#include "Modules/ModuleInterface.h"
#include "UObject/NameTypes.h"

#include <functional>
#include <memory>

using FInitializeStaticallyLinkedModule = std::function<IModuleInterface*()>;

// Knows the statically linked modules by name; loading one creates it through its factory and starts it up.
class FModuleManager
{
public:
    static FModuleManager& Get();

    void RegisterStaticallyLinkedModule(FName ModuleName, const FInitializeStaticallyLinkedModule& Factory);

    // Null when no module of that name is linked in.
    IModuleInterface* LoadModule(FName ModuleName);
    IModuleInterface* GetModule(FName ModuleName) const;
    bool IsModuleLoaded(FName ModuleName) const { return GetModule(ModuleName) != nullptr; }
    // Shuts every loaded module down and destroys it, the last loaded first.
    void UnloadModulesAtShutdown();

    TArray<FName> GetStaticallyLinkedModuleNames() const;

private:
    struct FRegistered
    {
        FName Name;
        FInitializeStaticallyLinkedModule Factory;
    };
    struct FLoaded
    {
        FName Name;
        std::unique_ptr<IModuleInterface> Module;
    };
    TArray<FRegistered> PendingStaticallyLinked;
    TArray<FLoaded> Loaded;
};

// A static object of this kind announces a module before the program's main runs.
template <typename ModuleClass>
class FStaticallyLinkedModuleRegistrant
{
public:
    explicit FStaticallyLinkedModuleRegistrant(const TCHAR* ModuleName)
    {
        FModuleManager::Get().RegisterStaticallyLinkedModule(nameFromText(ModuleName),
                                                             [this] { return InitializeModule(); });
    }

    IModuleInterface* InitializeModule() { return new ModuleClass(); }
};

// The application's internal project name (at most 63 characters) and its build target name (at most 126).
extern TCHAR GInternalProjectName[64];
extern TCHAR GUBTTargetName[128];
void setInternalProjectName(const TCHAR* Name);
// A name of 127 characters or more is a fatal error, as the target-name buffer can't hold it.
void setTargetName(const TCHAR* Name);

// Registers a statically linked module under its name.
#define IMPLEMENT_MODULE(ModuleClass, ModuleName)                                                                  \
    static FStaticallyLinkedModuleRegistrant<ModuleClass> ModuleRegistrant##ModuleName(TEXT(#ModuleName));
