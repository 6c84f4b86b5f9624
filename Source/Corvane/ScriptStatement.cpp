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

// Where the closing quote of a quoted text whose opening quote ends at Pos is, past escapes; the end of the line
// when it has none.
size_t closingQuoteAt(const std::string& Text, size_t Pos)
{
    while (Pos < Text.size() && Text[Pos] != '"')
        Pos += Text[Pos] == '\\' ? 2 : 1;
    return std::min(Pos, Text.size());
}

// Where a quoted text whose opening quote ends at Pos ends: past its closing quote, or at the end of the line.
size_t quotedEnd(const std::string& Text, size_t Pos) { return std::min(closingQuoteAt(Text, Pos) + 1, Text.size()); }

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

// Whether Word (in lower case) is written at Pos, in any letter case.
bool wordAt(const std::string& Text, size_t Pos, std::string_view Word)
{
    if (Text.size() - Pos < Word.size())
        return false;
    for (size_t I = 0; I < Word.size(); ++I)
    {
        if (FChar::ToLower(static_cast<TCHAR>(Text[Pos + I])) != static_cast<TCHAR>(Word[I]))
            return false;
    }
    return true;
}

// Where the value after the name Word (in lower case; in any letter case at Pos), blanks and "=" begins (after
// the blanks that follow "="), or npos when no such name and "=" begin at Pos. The parser begins a name after a
// blank, or right after a quoted text's closing quote or a list's "]".
size_t valueAfterNameAt(const std::string& Text, size_t Pos, std::string_view Word)
{
    const bool bNameMayBegin = Pos == 0 || isSpace(Text[Pos - 1]) || Text[Pos - 1] == '"' || Text[Pos - 1] == ']';
    if (!bNameMayBegin || !wordAt(Text, Pos, Word))
        return std::string::npos;
    Pos += Word.size();
    while (Pos < Text.size() && isSpace(Text[Pos]))
        ++Pos;
    if (Pos == Text.size() || Text[Pos] != '=')
        return std::string::npos;
    for (++Pos; Pos < Text.size() && isSpace(Text[Pos]);)
        ++Pos;
    return Pos;
}

size_t passwordValueAt(const std::string& Text, size_t Pos) { return valueAfterNameAt(Text, Pos, "password"); }

// Where a password's value that begins at Pos ends for the echo: where the value ends, and on over what is glued
// to a quoted text's closing quote or a list's "]", up to the next blank. Inside such a run of text without
// blanks, a name "password" and its "=" after a quote or "]" begin a password of their own, whose value is masked
// in turn (the parser does not read it so, but where the statement is not read as a call nothing tells).
size_t passwordEnd(const std::string& Text, size_t Pos)
{
    const bool bBare = Pos == Text.size() || (Text[Pos] != '"' && Text[Pos] != '[');
    const size_t RunStart = bBare ? Pos : valueEnd(Text, Pos);
    for (Pos = RunStart; Pos < Text.size() && !isSpace(Text[Pos]); ++Pos)
    {
        if (Pos > RunStart && passwordValueAt(Text, Pos) != std::string::npos)
            break;
    }
    return Pos;
}

// A raw command that sends a password is a quoted text that begins so, in any letter case; the log shows its
// line as "PASS ********".
constexpr std::string_view RawPassHead = "\"pass ";

// How the echo writes a value.
enum class EValueEcho
{
    AsWritten,
    // "********", unless the value is one ${NAME} reference.
    Password,
    // The quote and "PASS " as written, "********" in place of the rest of the quoted text, then its closing quote.
    RawPassCommand,
    // "********", whatever the value.
    Hidden,
};

// A value that the parser read, at [Begin, End) of the statement's text.
struct FValueSpan
{
    size_t Begin;
    size_t End;
    EValueEcho How;
};

constexpr std::string_view Mask = "********";

// Appends the echo of the value written at [Begin, End) to Echo.
void appendValueEcho(const std::string& Text, size_t Begin, size_t End, EValueEcho How, std::string& Echo)
{
    if (How == EValueEcho::AsWritten || (How == EValueEcho::Password && isReference(Text, Begin, End)))
    {
        Echo.append(Text, Begin, End - Begin);
        return;
    }
    if (How != EValueEcho::RawPassCommand)
    {
        Echo += Mask;
        return;
    }
    const size_t Close = closingQuoteAt(Text, Begin + RawPassHead.size());
    Echo.append(Text, Begin, RawPassHead.size());
    Echo += Mask;
    Echo.append(Text, Close, End - Close);
}

// Text with the value after every name "password", blanks and "=" masked, and the rest of every raw command that
// sends a password after a name "command". The values in Parsed (in the order they appear in the text) are
// written as their spans say.
std::string maskPasswords(const std::string& Text, const std::vector<FValueSpan>& Parsed)
{
    std::string Masked;
    Masked.reserve(Text.size());
    auto NextParsed = Parsed.begin();
    for (size_t Pos = 0; Pos < Text.size();)
    {
        while (NextParsed != Parsed.end() && NextParsed->End <= Pos)
            ++NextParsed;
        if (NextParsed != Parsed.end() && NextParsed->Begin <= Pos)
        {
            // Of a value that the scan has begun to mask nothing more is shown.
            const bool bMaskBegun = Pos > NextParsed->Begin;
            appendValueEcho(Text, Pos, NextParsed->End, bMaskBegun ? EValueEcho::Hidden : NextParsed->How, Masked);
            Pos = NextParsed->End;
            continue;
        }
        const size_t Command = valueAfterNameAt(Text, Pos, "command");
        const bool bRawPass = Command != std::string::npos && wordAt(Text, Command, RawPassHead);
        const size_t Begin = bRawPass ? Command : passwordValueAt(Text, Pos);
        if (Begin == std::string::npos || Begin == Text.size())
        {
            Masked += Text[Pos++];
            continue;
        }
        Masked.append(Text, Pos, Begin - Pos);
        Pos = Begin;
        // Where the parser read the value as a secret, its reading holds (where it read it as another argument's,
        // the scan masks it all the same). In "password = password = x" the second word begins the next password,
        // whose value is x.
        if ((NextParsed != Parsed.end() && NextParsed->Begin == Begin && NextParsed->How != EValueEcho::AsWritten) ||
            (!bRawPass && passwordValueAt(Text, Begin) != std::string::npos))
            continue;
        Pos = bRawPass ? quotedEnd(Text, Begin + 1) : passwordEnd(Text, Begin);
        appendValueEcho(Text, Begin, Pos, bRawPass ? EValueEcho::RawPassCommand : EValueEcho::Password, Masked);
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

    bool atBlankOrEnd() const { return Pos >= Text.size() || isSpace(Text[Pos]); }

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
    // A password that begins in the target (its quoted form is masked) may run on past its blank; read as
    // arguments, the rest of it would be names that a report quotes. No class or function is named so.
    const std::string QuotedTarget = maskedScriptWord(Statement.Target);
    if (Dot == std::string::npos || QuotedTarget != Statement.Target)
        return fail(Statement, EScriptFault::Head, "call takes <Class>.<function>, not \"" + QuotedTarget + "\"");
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
            const bool bRead = Cursor.value(Argument.Value, Error, bSecret);
            // What is glued to a password's closing quote or "]" counts as part of it, so it begins no argument
            // whose name a report would quote.
            if (bRead && bSecret && !Cursor.atBlankOrEnd())
                Error = "expected a blank after the value";
            else if (bRead)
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
    // What the parser read as the value of another argument is that argument's, whatever it holds; a password is
    // masked where the parser read it, also if the scan of the text would miss it.
    std::vector<FValueSpan> Parsed;
    for (const FScriptArgument& Argument : Statement.Arguments)
    {
        EValueEcho How = EValueEcho::AsWritten;
        if (isPasswordName(Argument.Name))
            How = EValueEcho::Password;
        else if (sameEngineName(Argument.Name, "command") && wordAt(Text, Argument.ValueBegin, RawPassHead))
            How = EValueEcho::RawPassCommand;
        Parsed.push_back({Argument.ValueBegin, Argument.ValueEnd, How});
    }
    return maskPasswords(Text, Parsed);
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
