#include "ScriptStatement.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace
{
bool isSpace(char Char) { return Char == ' ' || Char == '\t' || Char == '\r' || Char == '\n'; }

// Replaces each ${NAME} with the environment variable NAME.
bool expandEnvironment(std::string& Text, std::string& Error)
{
    std::string Expanded;
    for (size_t Pos = 0; Pos < Text.size();)
    {
        if (Text.compare(Pos, 2, "${") != 0)
        {
            Expanded += Text[Pos++];
            continue;
        }
        const size_t Close = Text.find('}', Pos + 2);
        if (Close == std::string::npos)
        {
            Error = "\"${\" without a closing \"}\"";
            return false;
        }
        const std::string Name = Text.substr(Pos + 2, Close - Pos - 2);
        const char* Value = std::getenv(Name.c_str());
        if (Name.empty() || !Value)
        {
            Error = "the environment variable \"" + Name + "\" is not set";
            return false;
        }
        Expanded += Value;
        Pos = Close + 1;
    }
    Text = std::move(Expanded);
    return true;
}

// Reads the words and values of one statement.
class FStatementCursor
{
public:
    explicit FStatementCursor(const std::string& InText) : Text(InText) {}

    bool atEnd()
    {
        skipSpaces();
        return Pos >= Text.size();
    }

    // Up to the next blank (or "=", when StopAtEquals).
    std::string word(bool StopAtEquals = false)
    {
        skipSpaces();
        const size_t Start = Pos;
        while (Pos < Text.size() && !isSpace(Text[Pos]) && !(StopAtEquals && Text[Pos] == '='))
            ++Pos;
        return Text.substr(Start, Pos - Start);
    }

    size_t position() const { return Pos; }

    bool take(char Char)
    {
        if (Pos < Text.size() && Text[Pos] == Char)
        {
            ++Pos;
            return true;
        }
        return false;
    }

    // A quoted text, a bracketed list, or a bare word.
    bool value(FScriptValueText& Out, std::string& Error, bool InList = false)
    {
        if (!InList && take('['))
        {
            Out.bList = true;
            skipSpaces();
            if (take(']'))
                return true;
            while (true)
            {
                skipSpaces();
                FScriptValueText Element;
                if (!value(Element, Error, true))
                    return false;
                Out.Elements.push_back(std::move(Element));
                skipSpaces();
                if (take(']'))
                    return true;
                if (!take(','))
                {
                    Error = Pos < Text.size() ? "expected \",\" or \"]\" in a list" : "a list without its closing \"]\"";
                    return false;
                }
            }
        }
        if (take('"'))
        {
            Out.bQuoted = true;
            if (!quoted(Out.Text, Error))
                return false;
        }
        else
        {
            const size_t Start = Pos;
            while (Pos < Text.size() && !isSpace(Text[Pos]) && !(InList && (Text[Pos] == ',' || Text[Pos] == ']')))
                ++Pos;
            Out.Text = Text.substr(Start, Pos - Start);
            if (Out.Text.empty())
            {
                Error = "a value is missing";
                return false;
            }
        }
        return expandEnvironment(Out.Text, Error);
    }

private:
    void skipSpaces()
    {
        while (Pos < Text.size() && isSpace(Text[Pos]))
            ++Pos;
    }

    bool quoted(std::string& Out, std::string& Error)
    {
        while (Pos < Text.size())
        {
            const char Char = Text[Pos++];
            if (Char == '"')
                return true;
            if (Char != '\\')
            {
                Out += Char;
                continue;
            }
            if (Pos >= Text.size())
                break;
            const char Escaped = Text[Pos++];
            switch (Escaped)
            {
            case 'n':
                Out += '\n';
                break;
            case 't':
                Out += '\t';
                break;
            case 'r':
                Out += '\r';
                break;
            case '"':
            case '\\':
                Out += Escaped;
                break;
            default:
                Error = std::string("unknown escape \"\\") + Escaped + "\" in a quoted text";
                return false;
            }
        }
        Error = "a quoted text without its closing quote";
        return false;
    }

    const std::string& Text;
    size_t Pos = 0;
};

bool fail(FScriptStatement& Statement, EScriptFault Fault, std::string Error)
{
    Statement.Fault = Fault;
    Statement.Error = std::move(Error);
    return false;
}

bool parseCall(FStatementCursor& Cursor, FScriptStatement& Statement)
{
    Statement.Target = Cursor.word();
    const size_t Dot = Statement.Target.find('.');
    if (Dot == std::string::npos)
        return fail(Statement, EScriptFault::Head, "call takes <Class>.<function>, not \"" + Statement.Target + "\"");
    Statement.ClassName = Statement.Target.substr(0, Dot);
    Statement.FunctionName = Statement.Target.substr(Dot + 1);

    // Keyed by the name in lower case: the engine finds a parameter in any letter case.
    std::set<std::string> Given;
    while (!Cursor.atEnd())
    {
        FScriptArgument Argument;
        Argument.Name = Cursor.word(true);
        const bool bEquals = Cursor.take('=');
        if (Argument.Name == "as" && !bEquals)
        {
            Statement.Label = Cursor.word();
            if (Statement.Label.empty() || Statement.Label.find('.') != std::string::npos ||
                Statement.Label == ScriptClientLabel || !Cursor.atEnd())
                return fail(Statement, EScriptFault::Tail,
                            "\"as\" takes one label, without dots, other than \"client\", at the end of the call");
            return true;
        }
        std::string Error;
        if (Argument.Name.empty())
            Error = "a parameter name is missing before \"=\"";
        else if (!bEquals)
            Error = "expected \"=\" and a value";
        else if (!Given.insert(FString(Argument.Name).ToLower().ToUtf8()).second)
            Error = "given twice";
        else
        {
            Argument.ValueBegin = Cursor.position();
            if (Cursor.value(Argument.Value, Error))
            {
                Argument.ValueEnd = Statement.ArgumentsEnd = Cursor.position();
                Statement.Arguments.push_back(std::move(Argument));
                continue;
            }
        }
        Statement.FaultParameter = Argument.Name;
        return fail(Statement, EScriptFault::Argument, scriptParameterPlace(Statement.Target, Argument.Name) + Error);
    }
    return true;
}

bool parseActivate(FStatementCursor& Cursor, FScriptStatement& Statement)
{
    Statement.Label = Cursor.word();
    if (Statement.Label.empty() || Statement.Label == ScriptClientLabel || !Cursor.atEnd())
        return fail(Statement, EScriptFault::Head, activateLabelError(Statement.Label));
    return true;
}

bool parseWait(FStatementCursor& Cursor, FScriptStatement& Statement)
{
    Statement.SecondsText = Cursor.word();
    char* Stop = nullptr;
    Statement.Seconds = std::strtod(Statement.SecondsText.c_str(), &Stop);
    if (Statement.SecondsText.empty() || *Stop != 0 || !std::isfinite(Statement.Seconds) || Statement.Seconds <= 0)
        return fail(Statement, EScriptFault::Head,
                    "wait takes a time-out in seconds first, not \"" + Statement.SecondsText + "\"");
    if (Statement.Seconds > ScriptWaitMaxSeconds)
        return fail(Statement, EScriptFault::Head,
                    "wait takes a time-out of at most " + std::to_string(static_cast<int>(ScriptWaitMaxSeconds)) +
                        " seconds, not \"" + Statement.SecondsText + "\"");
    for (std::vector<std::string>* Into = &Statement.Awaited; !Cursor.atEnd();)
    {
        std::string Word = Cursor.word();
        if (Word == "unless" && Into == &Statement.Awaited)
            Into = &Statement.Unless;
        else
            Into->push_back(std::move(Word));
    }
    if (Statement.Awaited.empty())
        return fail(Statement, EScriptFault::Tail, "wait names no event to wait for");
    return true;
}
} // namespace

FScriptStatement parseScriptStatement(const std::string& Text)
{
    FScriptStatement Statement;
    FStatementCursor Cursor(Text);
    if (Cursor.atEnd() || Cursor.take('#'))
        return Statement;
    const std::string Keyword = Cursor.word();
    if (Keyword == "call")
    {
        Statement.Kind = EScriptStatementKind::Call;
        parseCall(Cursor, Statement);
    }
    else if (Keyword == "activate")
    {
        Statement.Kind = EScriptStatementKind::Activate;
        parseActivate(Cursor, Statement);
    }
    else if (Keyword == "wait")
    {
        Statement.Kind = EScriptStatementKind::Wait;
        parseWait(Cursor, Statement);
    }
    else
    {
        Statement.Kind = EScriptStatementKind::Unknown;
        fail(Statement, EScriptFault::Head, "unknown statement \"" + Keyword + "\" (statements: call, activate, wait)");
    }
    return Statement;
}

bool sameEngineName(const std::string& A, const std::string& B)
{
    return FString(A).Equals(FString(B), ESearchCase::IgnoreCase);
}

std::string maskedScriptStatement(const std::string& Text, const FScriptStatement& Statement)
{
    const auto isEnvironmentReference = [&](size_t Pos) { return Text.compare(Pos, 2, "${") == 0; };
    // The spans to hide, in the order they appear in the text.
    std::vector<std::pair<size_t, size_t>> Hidden;
    for (const FScriptArgument& Argument : Statement.Arguments)
    {
        if (sameEngineName(Argument.Name, "password") && !isEnvironmentReference(Argument.ValueBegin))
            Hidden.emplace_back(Argument.ValueBegin, Argument.ValueEnd);
    }
    // What was not read as arguments has no known ends: hide the rest of the line.
    const std::string Key = "password=";
    for (size_t Pos = Statement.ArgumentsEnd; Pos + Key.size() <= Text.size(); ++Pos)
    {
        if ((Pos == 0 || isSpace(Text[Pos - 1])) && sameEngineName(Text.substr(Pos, Key.size()), Key) &&
            !isEnvironmentReference(Pos + Key.size()))
        {
            Hidden.emplace_back(Pos + Key.size(), Text.size());
            break;
        }
    }

    std::string Masked;
    size_t Rest = 0;
    for (const auto& [Begin, End] : Hidden)
    {
        Masked.append(Text, Rest, Begin - Rest);
        Masked += "********";
        Rest = End;
    }
    Masked.append(Text, Rest, std::string::npos);
    return Masked;
}

std::string scriptParameterPlace(const std::string& Target, const std::string& Parameter)
{
    return "parameter \"" + Parameter + "\" of " + Target + ": ";
}

std::string activateLabelError(const std::string& Label)
{
    return "activate takes the label of a node made by a call, not \"" + Label + "\"";
}
