#pragma once

#include "UObject/UnrealType.h"

#include <ostream>
#include <string>
#include <vector>

class UClass;
class UFunction;

// The reflected vocabulary as scripts reach it: the classes of the package "/Script/Tarnwick" with script
// functions, those functions with their parameters, the classes' events and the package's enumerations. All
// of it is read from the reflection records; the engine must have started.

// A static function that scripts may call.
bool isScriptCallable(const UFunction* Function);
// A parameter that a script writes: a value, or a const reference (a list). Out parameters and the return
// value are results.
bool isScriptInput(const FProperty& Parameter);
// The event properties of the class and its parents.
std::vector<const FMulticastInlineDelegateProperty*> scriptEventsOf(const UClass* Class);
// The reflected function that starts a node of the class ("activate <label>"); null when the class makes no
// node.
UFunction* nodeActivateFunction(const UClass* Class);

// "a, b, c", or "none".
std::string scriptNameList(const std::vector<std::string>& Names);
std::string scriptFunctionNames(const UClass* Class);
// The names of the classes scripts can call, in name order without case.
std::vector<std::string> scriptClassNames();

// What --list prints: the classes and the enumerations with their enumerators.
void printScriptVocabulary(std::ostream& Out);
// What --list <Class> prints: the class's script functions with their parameters, its events with theirs and
// the enumerations they use. False, with Error, when scripts know no such class.
bool printScriptClass(std::ostream& Out, const std::string& ClassName, std::string& Error);
