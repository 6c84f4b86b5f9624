// The script statement parser on any line, the masked echo the program prints of it, and the reading of each
// argument by the type of the parameter it names in the reflected vocabulary. Nothing runs: no function is
// invoked and no node is made.
//
// Then a password written into a statement made from the same input: neither the echo nor a report of what is
// wrong with the statement holds any of it.
#include "ScriptStatement.h"
#include "UObject/Class.h"
#include "UObject/Stack.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace
{
// Ends the password; dropped from the input's own bytes, so that any of it in a report comes from the password.
constexpr std::string_view Marker = "\x7f\x7f\x7f";

std::string without(std::string Text, std::string_view Dropped)
{
    std::erase_if(Text, [&](char Char) { return Dropped.find(Char) != std::string_view::npos; });
    return Text;
}

void expectNoMarker(const std::string& Text)
{
    if (Text.find(Marker[0]) != std::string::npos)
        __builtin_trap();
}

// The input after its first two bytes is <prefix> NUL <middle> NUL <suffix> NUL <joint>. The first byte chooses
// the blanks around "=" (bits 0-1 and 2-3 count them, bit 6 makes them tabs), a quoted value (bit 4) with its
// closing quote (bit 5), and the letter case (bit 7). The second byte chooses what joins the prefix to the word
// password (bits 0-1: a blank, a quoted value j="<joint>" or a list j=[<joint>], glued to the word without a
// blank), and (bit 2) a marker glued to the value's end, which past a closing quote counts as part of the password
// too. The statement is
//   <prefix><blank>[j="<joint>" | j=[<joint>]]password<blanks>=<blanks><value>[<marker>]<suffix>
// with the value <middle><marker> as the parser reads one: bare without blanks, or quoted without quotes. The
// prefix has no quote or bracket, with which the word "password" would be part of another argument's value. The
// joint has none that would leave its value open; no blank, with which its opening quote or bracket would begin a
// word of its own where the joint is not read as a value; and no dot, with which the joint and the word password
// would be a call's target or a wait's event, a word in which the parser begins no argument.
void checkPasswordIsMasked(const uint8_t* Data, size_t Size)
{
    if (Size < 2)
        return;
    const uint8_t Options = Data[0];
    const uint8_t JoinOptions = Data[1];
    const std::string Input(reinterpret_cast<const char*>(Data + 2), Size - 2);
    std::vector<std::string> Pieces(1);
    for (const char Char : Input)
    {
        if (Char == '\0' && Pieces.size() < 4)
            Pieces.emplace_back();
        else
            Pieces.back() += Char;
    }
    Pieces.resize(4);
    const std::string Prefix = without(Pieces[0], "\"[\x7f");
    const bool bQuoted = (Options & 0x10) != 0;
    std::string Middle = without(Pieces[1], bQuoted ? "\"\x7f" : " \t\r\n\x7f");
    // A bare value that begins so is a quoted text, a list or a ${NAME} reference.
    if (!bQuoted && !Middle.empty() && (Middle[0] == '"' || Middle[0] == '[' || Middle[0] == '$'))
        Middle.insert(0, "x");
    const std::string Suffix = without(Pieces[2], "\x7f");
    const std::string Joint = without(Pieces[3], "\"\\[] \t\r\n.\x7f");

    const char Blank = (Options & 0x40) ? '\t' : ' ';
    std::string Joined(1, Blank);
    if ((JoinOptions & 3) == 1)
        Joined += "j=\"" + Joint + "\"";
    else if ((JoinOptions & 3) == 2)
        Joined += "j=[" + Joint + "]";
    std::string Value = Middle + std::string(Marker);
    if (bQuoted)
        Value = "\"" + Value + ((Options & 0x20) ? "\"" : "");
    if (JoinOptions & 4)
        Value += Marker;
    const std::string Text = Prefix + Joined + ((Options & 0x80) ? "PassWORD" : "password") +
                             std::string(Options & 3, Blank) + "=" + std::string((Options >> 2) & 3, Blank) + Value +
                             Suffix;

    const FScriptStatement Statement = parseScriptStatement(Text);
    if (Statement.Kind == EScriptStatementKind::Skipped)
        return;
    expectNoMarker(maskedScriptStatement(Text, Statement));
    expectNoMarker(Statement.Error);
    // What the runner quotes in its reports: the names of parameters as written, the class, an activate's label
    // and the events of a wait, resolved in order up to the first that names none: one without a dot at the latest,
    // or one in which a password begins, whose object could only be a node labelled so (and a label is no
    // password).
    expectNoMarker(Statement.FaultParameter);
    for (const FScriptArgument& Argument : Statement.Arguments)
        expectNoMarker(Argument.Name);
    expectNoMarker(maskedScriptWord(Statement.ClassName));
    if (Statement.Kind == EScriptStatementKind::Activate)
        expectNoMarker(activateLabelError(Statement.Label));
    std::vector<std::string> Events = Statement.Awaited;
    Events.insert(Events.end(), Statement.Unless.begin(), Statement.Unless.end());
    for (const std::string& Event : Events)
    {
        const std::string Quoted = maskedScriptWord(Event);
        expectNoMarker(Quoted);
        if (Event.find('.') == std::string::npos || Quoted != Event)
            break;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    processDeferredRegistrations();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    checkPasswordIsMasked(Data, Size);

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
