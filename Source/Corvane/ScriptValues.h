#pragma once

#include "UObject/UnrealType.h"

#include <functional>
#include <string>
#include <vector>

// A value as a script writes it: a bare word or a quoted text, or a bracketed list of values.
struct FScriptValueText
{
    std::string Text;
    bool bQuoted = false;
    bool bList = false;
    std::vector<FScriptValueText> Elements;
};

// Stores Value into Place, a live value of Property's type. On failure answers false with Error saying why,
// and leaves Place as it was.
bool importScriptValue(const FProperty& Property, const FScriptValueText& Value, void* Place, std::string& Error);

// Names an object in what the script prints ("client", a node's label); empty to use the object's own name.
using FObjectLabeler = std::function<std::string(const UObject*)>;

// The value at Place as a script would write it: texts quoted, enumerators by name, lists in brackets.
std::string exportScriptValue(const FProperty& Property, const void* Place, const FObjectLabeler& Labeler);

// The same, appended to Out: a listing's value runs to tens of megabytes, and every temporary is a copy of it.
void appendScriptValue(std::string& Out, const FProperty& Property, const void* Place, const FObjectLabeler& Labeler);

// Quotes Text, escaping quotes, backslashes and control characters.
std::string quoteScriptText(const std::string& Text);
void appendQuotedScriptText(std::string& Out, const std::string& Text);
void appendQuotedScriptText(std::string& Out, const FString& Text);
