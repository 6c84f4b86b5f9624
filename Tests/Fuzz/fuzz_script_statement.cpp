// The script statement parser on any line, the masked echo the program prints of it, and the reading of each
// argument by the type of the parameter it names in the reflected vocabulary. Nothing runs: no function is
// invoked and no node is made.
#include "ScriptStatement.h"
#include "UObject/Class.h"
#include "UObject/Stack.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    processDeferredRegistrations();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    const FScriptStatement Statement = parseScriptStatement(Text);
    if (Statement.Kind == EScriptStatementKind::Skipped)
        return 0;
    maskedScriptStatement(Text, Statement);
    if (Statement.Kind != EScriptStatementKind::Call)
        return 0;
    UFunction* Function = findFunction(*FString(Statement.ClassName), *FString(Statement.FunctionName));
    if (!Function)
        return 0;
    FFunctionCall Call(Function);
    for (const FScriptArgument& Argument : Statement.Arguments)
    {
        if (FProperty* Parameter = Call.FindParameter(FName(FString(Argument.Name))))
        {
            std::string Error;
            importScriptValue(*Parameter, Argument.Value, Call.ValuePtr(Parameter), Error);
        }
    }
    return 0;
}
