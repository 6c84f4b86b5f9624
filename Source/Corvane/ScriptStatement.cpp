#include "ScriptStatement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string_view>

namespace
{
bool isSpace(char Char) { return Char == ' ' || Char == '\t' || Char == '\r' || Char == '\n'; }

bool isPasswordName(const std::string& Name) { return sameEngineName(Name, "password"); }

// Where a bare text that begins at Pos ends: at the next blank, or in a list at "," or "]".
size_t bareEnd(const std::string& Text, size_t Pos, bool bInList)
{
    while (Pos < Text.size() && !isSpace(Text[Pos]) && !(bInList && (Text[Pos] == ',' || Text[Pos] == ']')))
        ++Pos;
    return Pos;
}

// Where a quoted text whose opening quote ends at Pos ends: past its closing quote, or at the end of the line.
size_t quotedEnd(const std::string& Text, size_t Pos)
{
    while (Pos < Text.size())
    {
        const char Char = Text[Pos++];
        if (Char == '"')
            return Pos;
        if (Char == '\\' && Pos < Text.size())
            ++Pos;
    }
    return Text.size();
}

// Where a value that begins at Pos ends, read as the parser reads a value but past any fault in it: a bare text
// runs to the next blank, a quoted text or a list to its close or else to the end of the line.
size_t valueEnd(const std::string& Text, size_t Pos)
{
    if (Pos < Text.size() && Text[Pos] == '"')
        return quotedEnd(Text, Pos + 1);
    if (Pos >= Text.size() || Text[Pos] != '[')
        return bareEnd(Text, Pos, false);
    for (++Pos; Pos < Text.size();)
    {
        const char Char = Text[Pos];
        if (Char == ']')
            return Pos + 1;
        if (isSpace(Char) || Char == ',')
            ++Pos;
        else if (Char == '"')
            Pos = quotedEnd(Text, Pos + 1);
        else
            Pos = bareEnd(Text, Pos, true);
    }
    return Text.size();
}

// Whether the value written at [Begin, End) is one ${NAME} reference: an echo shows that as it stands.
bool isReference(const std::string& Text, size_t Begin, size_t End)
{
    return End - Begin >= 3 && Text.compare(Begin, 2, "${") == 0 &&
           std::find(Text.begin() + Begin + 2, Text.begin() + End, '}') == Text.begin() + End - 1;
}

// Where the value after a word "password" (in any letter case) at Pos, blanks and "=" begins (after the blanks
// that follow "="), or npos when no such word and "=" begin at Pos.
size_t passwordValueAt(const std::string& Text, size_t Pos)
{
    static constexpr std::string_view Word = "password";
    if ((Pos > 0 && !isSpace(Text[Pos - 1])) || Text.size() - Pos < Word.size())
        return std::string::npos;
    for (size_t I = 0; I < Word.size(); ++I)
    {
        if (FChar::ToLower(static_cast<TCHAR>(Text[Pos + I])) != static_cast<TCHAR>(Word[I]))
            return std::string::npos;
    }
    Pos += Word.size();
    while (Pos < Text.size() && isSpace(Text[Pos]))
        ++Pos;
    if (Pos == Text.size() || Text[Pos] != '=')
        return std::string::npos;
    for (++Pos; Pos < Text.size() && isSpace(Text[Pos]);)
        ++Pos;
    return Pos;
}

// Text with the value after every word "password", blanks and "=" masked, except inside the spans of Shown (in
// the order they appear in the text), which are copied as they stand.
std::string maskPasswords(const std::string& Text, const std::vector<std::pair<size_t, size_t>>& Shown)
{
    std::string Masked;
    Masked.reserve(Text.size());
    auto NextShown = Shown.begin();
    for (size_t Pos = 0; Pos < Text.size();)
    {
        while (NextShown != Shown.end() && NextShown->second <= Pos)
            ++NextShown;
        if (NextShown != Shown.end() && NextShown->first <= Pos)
        {
            Masked.append(Text, Pos, NextShown->second - Pos);
            Pos = NextShown->second;
            continue;
        }
        const size_t Begin = passwordValueAt(Text, Pos);
        if (Begin == std::string::npos || Begin == Text.size())
        {
            Masked += Text[Pos++];
            continue;
        }
        // "password = password = x": the second word begins the next password, whose value is x.
        if (passwordValueAt(Text, Begin) != std::string::npos)
        {
            Masked.append(Text, Pos, Begin - Pos);
            Pos = Begin;
            continue;
        }
        const size_t End = valueEnd(Text, Begin);
        Masked.append(Text, Pos, Begin - Pos);
        if (isReference(Text, Begin, End))
            Masked.append(Text, Begin, End - Begin);
        else
            Masked += "********";
        Pos = End;
    }
    return Masked;
}

// Replaces each ${NAME} with the environment variable NAME. A report about a secret value quotes none of it.
bool expandEnvironment(std::string& Text, std::string& Error, bool bSecret)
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
            Error = bSecret ? "an environment variable that it names is not set"
                            : "the environment variable \"" + Name + "\" is not set";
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

    const std::string& text() const { return Text; }

    // A quoted text, a bracketed list, or a bare word. A report about a secret value quotes none of it.
    bool value(FScriptValueText& Out, std::string& Error, bool bSecret, bool InList = false)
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
                if (!value(Element, Error, bSecret, true))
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
            if (!quoted(Out.Text, Error, bSecret))
                return false;
        }
        else
        {
            const size_t Start = Pos;
            Pos = bareEnd(Text, Pos, InList);
            Out.Text = Text.substr(Start, Pos - Start);
            if (Out.Text.empty())
            {
                Error = "a value is missing";
                return false;
            }
        }
        return expandEnvironment(Out.Text, Error, bSecret);
    }

private:
    void skipSpaces()
    {
        while (Pos < Text.size() && isSpace(Text[Pos]))
            ++Pos;
    }

    bool quoted(std::string& Out, std::string& Error, bool bSecret)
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
                Error = bSecret ? std::string("an unknown escape in a quoted text")
                                : std::string("unknown escape \"\\") + Escaped + "\" in a quoted text";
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
        return fail(Statement, EScriptFault::Head,
                    "call takes <Class>.<function>, not \"" + maskedScriptWord(Statement.Target) + "\"");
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
            const std::string& Text = Cursor.text();
            const bool bSecret = isPasswordName(Argument.Name) &&
                                 !isReference(Text, Argument.ValueBegin, valueEnd(Text, Argument.ValueBegin));
            if (Cursor.value(Argument.Value, Error, bSecret))
            {
                Argument.ValueEnd = Cursor.position();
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
                    "wait takes a time-out in seconds first, not \"" + maskedScriptWord(Statement.SecondsText) + "\"");
    if (Statement.Seconds > ScriptWaitMaxSeconds)
        return fail(Statement, EScriptFault::Head,
                    "wait takes a time-out of at most " + std::to_string(static_cast<int>(ScriptWaitMaxSeconds)) +
                        " seconds, not \"" + maskedScriptWord(Statement.SecondsText) + "\"");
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
        fail(Statement, EScriptFault::Head,
             "unknown statement \"" + maskedScriptWord(Keyword) + "\" (statements: call, activate, wait)");
    }
    return Statement;
}

bool sameEngineName(const std::string& A, const std::string& B)
{
    return FString(A).Equals(FString(B), ESearchCase::IgnoreCase);
}

std::string maskedScriptStatement(const std::string& Text, const FScriptStatement& Statement)
{
    // What the parser read as the value of another argument is that argument's, whatever it holds.
    std::vector<std::pair<size_t, size_t>> Shown;
    for (const FScriptArgument& Argument : Statement.Arguments)
    {
        if (!isPasswordName(Argument.Name))
            Shown.emplace_back(Argument.ValueBegin, Argument.ValueEnd);
    }
    return maskPasswords(Text, Shown);
}

std::string maskedScriptWord(const std::string& Word) { return maskPasswords(Word, {}); }

std::string scriptParameterPlace(const std::string& Target, const std::string& Parameter)
{
    return "parameter \"" + Parameter + "\" of " + maskedScriptWord(Target) + ": ";
}

std::string activateLabelError(const std::string& Label)
{
    return "activate takes the label of a node made by a call, not \"" + maskedScriptWord(Label) + "\"";
}
