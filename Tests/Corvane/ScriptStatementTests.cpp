// The statement parser on its own: what a statement says, read without looking anything up, and where its
// first fault lies.

#include "ScriptStatement.h"
#include "ScriptValues.h"
#include "TestScopes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <list>

namespace
{
// These three build expected values in the field order text, quoted, list, elements. A bare and a
// quoted value with the same text differ only in the flag.
FScriptValueText bare(const std::string& Text) { return {Text, false, false, {}}; }
FScriptValueText quoted(const std::string& Text) { return {Text, true, false, {}}; }
// A list has no text of its own; its content is in the elements, which may be bare or quoted.
FScriptValueText list(std::vector<FScriptValueText> Elements) { return {"", false, true, std::move(Elements)}; }

// Compares the flags as well as the text, so 1 and "1" are different values. Lists are compared
// element by element through recursion, to any depth.
bool sameValue(const FScriptValueText& A, const FScriptValueText& B)
{
    if (A.Text != B.Text || A.bQuoted != B.bQuoted || A.bList != B.bList || A.Elements.size() != B.Elements.size())
        return false;
    // One index serves both lists because their sizes were found equal above.
    for (size_t I = 0; I < A.Elements.size(); ++I)
    {
        if (!sameValue(A.Elements[I], B.Elements[I]))
            return false;
    }
    return true;
}
} // namespace

// One statement holds most forms an argument can take, including two uses of "as" that must be
// told apart.
TEST(ScriptStatementTests, ACallGivesItsTargetArgumentsAndLabel)
{
    const FEnvironmentScope Host("CORVANE_TEST_HOST", "ftp.example");
    // Blanks in front and a carriage return at the end are ignored, so a script saved with Windows
    // line ends parses the same. The variable is replaced inside a longer bare value:
    // ${CORVANE_TEST_HOST}:21 becomes ftp.example:21. Within the list, blanks around elements
    // don't count, but the one inside "1 2" does.
    const FScriptStatement Call = parseScriptStatement(
        "  call FTP_ConnectAsyncNode.connectToFTP_ServerAsyncNode domainOrIP=${CORVANE_TEST_HOST}:21 "
        "user=\"ann \\\"a\\\"\\n\" bytes=[0, \"1 2\",3] empty=[ ] as=x as connect\r");
    EXPECT_EQ(Call.Kind, EScriptStatementKind::Call);
    EXPECT_EQ(Call.Fault, EScriptFault::None) << Call.Error;
    EXPECT_EQ(Call.Target, "FTP_ConnectAsyncNode.connectToFTP_ServerAsyncNode");
    EXPECT_EQ(Call.ClassName, "FTP_ConnectAsyncNode");
    EXPECT_EQ(Call.FunctionName, "connectToFTP_ServerAsyncNode");
    EXPECT_EQ(Call.Label, "connect");
    const FScriptArgument Expected[] = {
        {"domainOrIP", bare("ftp.example:21")},
        {"user", quoted("ann \"a\"\n")},
        {"bytes", list({bare("0"), quoted("1 2"), bare("3")})},
        {"empty", list({})},
        // "as" followed by "=" is a parameter of that name.
        {"as", bare("x")},
    };
    // Stops the test when the counts differ, since the loop below indexes both arrays by the
    // expected count.
    ASSERT_EQ(Call.Arguments.size(), std::size(Expected));
    for (size_t I = 0; I < std::size(Expected); ++I)
    {
        EXPECT_EQ(Call.Arguments[I].Name, Expected[I].Name);
        EXPECT_TRUE(sameValue(Call.Arguments[I].Value, Expected[I].Value)) << Expected[I].Name;
    }
    // The target splits at its first dot only.
    EXPECT_EQ(parseScriptStatement("call A.b.c").FunctionName, "b.c");
}

TEST(ScriptStatementTests, ActivateAndWaitGiveTheirLabelTimeOutAndEvents)
{
    const FScriptStatement Activate = parseScriptStatement("activate listing");
    EXPECT_EQ(Activate.Kind, EScriptStatementKind::Activate);
    EXPECT_EQ(Activate.Label, "listing");
    EXPECT_EQ(Activate.Fault, EScriptFault::None);

    const FScriptStatement Wait = parseScriptStatement("wait 2.5 a.OnSuccess client.onX unless a.OnFail unless");
    EXPECT_EQ(Wait.Kind, EScriptStatementKind::Wait);
    EXPECT_EQ(Wait.Fault, EScriptFault::None);
    EXPECT_EQ(Wait.SecondsText, "2.5");
    // The time-out is kept both as written and as a number. An exact comparison works because 2.5
    // has an exact binary form.
    EXPECT_EQ(Wait.Seconds, 2.5);
    EXPECT_EQ(Wait.Awaited, (std::vector<std::string>{"a.OnSuccess", "client.onX"}));
    // Only the first "unless" divides the events; the runner reports a second one as naming no event.
    EXPECT_EQ(Wait.Unless, (std::vector<std::string>{"a.OnFail", "unless"}));

    // A line of blanks, tabs or a carriage return counts as empty, and "#" starts a comment also
    // after blanks.
    for (const char* Skipped : {"", " \t\r", "# call x", "   #"})
        EXPECT_EQ(parseScriptStatement(Skipped).Kind, EScriptStatementKind::Skipped) << Skipped;
}

// Errors are compared whole here, unlike in the runner's tests, which look for a part. Changing
// the wording of a message means changing this table.
TEST(ScriptStatementTests, AFaultSaysWhatIsWrongAndWhereItLies)
{
    struct FCase
    {
        std::string Statement;
        EScriptFault Fault;
        std::string Error;
        // Stays empty for faults in the head or tail of a statement, which belong to no parameter.
        std::string FaultParameter = {};
    };
    // The common start of the messages about one argument: the parameter, then the function as the
    // script wrote it.
    const std::string Place = "parameter \"port\" of A.b: ";
    // The kind of fault tells how far parsing got. Head means that the statement word, its target,
    // label or time-out is wrong; Argument means that one name=value is wrong; Tail means that
    // what follows is wrong, such as the label after "as" or the missing events of a wait. So
    // "wait 5" is a Tail fault, its time-out having been read, while "wait -1 a.b" is a Head
    // fault. A blank ends an argument, which is why "port =1" lacks its "=" and "port= 1" lacks
    // its value.
    const FCase Cases[] = {
        {"fetch everything", EScriptFault::Head, "unknown statement \"fetch\" (statements: call, activate, wait)"},
        {"call", EScriptFault::Head, "call takes <Class>.<function>, not \"\""},
        {"call A", EScriptFault::Head, "call takes <Class>.<function>, not \"A\""},
        // A password that begins in the target is no argument, so none of it is read as a name that a report quotes.
        {"call j=\"\"password=\"a.b c\"", EScriptFault::Head,
         "call takes <Class>.<function>, not \"j=\"\"password=********\""},
        {"activate", EScriptFault::Head, "activate takes the label of a node made by a call, not \"\""},
        {"activate client", EScriptFault::Head, "activate takes the label of a node made by a call, not \"client\""},
        {"activate a b", EScriptFault::Head, "activate takes the label of a node made by a call, not \"a\""},
        {"wait", EScriptFault::Head, "wait takes a time-out in seconds first, not \"\""},
        {"wait -1 a.b", EScriptFault::Head, "wait takes a time-out in seconds first, not \"-1\""},
        {"wait inf a.b", EScriptFault::Head, "wait takes a time-out in seconds first, not \"inf\""},
        {"wait 1s a.b", EScriptFault::Head, "wait takes a time-out in seconds first, not \"1s\""},
        {"wait 5", EScriptFault::Tail, "wait names no event to wait for"},
        {"wait 5 unless a.OnFail", EScriptFault::Tail, "wait names no event to wait for"},
        {"call A.b port", EScriptFault::Argument, Place + "expected \"=\" and a value", "port"},
        {"call A.b port =1", EScriptFault::Argument, Place + "expected \"=\" and a value", "port"},
        {"call A.b port= 1", EScriptFault::Argument, Place + "a value is missing", "port"},
        {"call A.b port=1 port=2", EScriptFault::Argument, Place + "given twice", "port"},
        {"call A.b =1", EScriptFault::Argument, "parameter \"\" of A.b: a parameter name is missing before \"=\"", ""},
        {"call A.b port=\"1", EScriptFault::Argument, Place + "a quoted text without its closing quote", "port"},
        {"call A.b port=\"1\\", EScriptFault::Argument, Place + "a quoted text without its closing quote", "port"},
        {"call A.b port=\"\\x\"", EScriptFault::Argument, Place + "unknown escape \"\\x\" in a quoted text", "port"},
        {"call A.b port=[1", EScriptFault::Argument, Place + "a list without its closing \"]\"", "port"},
        {"call A.b port=[1 2]", EScriptFault::Argument, Place + "expected \",\" or \"]\" in a list", "port"},
        {"call A.b port=[1,]", EScriptFault::Argument, Place + "a value is missing", "port"},
        {"call A.b port=${", EScriptFault::Argument, Place + "\"${\" without a closing \"}\"", "port"},
        {"call A.b port=${}", EScriptFault::Argument, Place + "the environment variable \"\" is not set", "port"},
        {"call A.b as", EScriptFault::Tail,
         "\"as\" takes one label, without dots, other than \"client\", at the end of the call"},
        {"call A.b as a.b", EScriptFault::Tail,
         "\"as\" takes one label, without dots, other than \"client\", at the end of the call"},
        {"call A.b as client", EScriptFault::Tail,
         "\"as\" takes one label, without dots, other than \"client\", at the end of the call"},
        {"call A.b as x port=1", EScriptFault::Tail,
         "\"as\" takes one label, without dots, other than \"client\", at the end of the call"},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Statement);
        const FScriptStatement Statement = parseScriptStatement(Case.Statement);
        EXPECT_EQ(Statement.Fault, Case.Fault);
        EXPECT_EQ(Statement.Error, Case.Error);
        EXPECT_EQ(Statement.FaultParameter, Case.FaultParameter);
    }
    // What came before the fault is kept: a runner reports an unknown name there first.
    const FScriptStatement Partial = parseScriptStatement("call A.b user=ann port=[1 host=x");
    // Parsing stops at the first fault. The argument user was complete before it, port fails on
    // its unclosed list, and nothing is read as host.
    ASSERT_EQ(Partial.Arguments.size(), 1u);
    EXPECT_EQ(Partial.Arguments[0].Name, "user");
    EXPECT_EQ(Partial.FaultParameter, "port");
}

TEST(ScriptStatementTests, TheExampleScriptParsesWithoutAFault)
{
    // A list builds each element in place and never moves it, so the scopes need be neither copied
    // nor moved. They stay alive, and the variables set, until the test ends.
    std::list<FEnvironmentScope> Settings;
    // A reference to an unset variable is a fault, so the variables must be set before parsing.
    // The value "x" will do even for the port, because the parser doesn't know parameter types;
    // only the runner checks them.
    for (const char* Name : {"FTP_HOST", "FTP_PORT", "FTP_USER", "FTP_PASSWORD"})
        Settings.emplace_back(Name, "x");
    std::ifstream Script(CORVANE_EXAMPLE_SCRIPT);
    ASSERT_TRUE(Script) << CORVANE_EXAMPLE_SCRIPT;
    int32 Statements = 0;
    for (std::string Line; std::getline(Script, Line);)
    {
        const FScriptStatement Statement = parseScriptStatement(Line);
        EXPECT_EQ(Statement.Fault, EScriptFault::None) << Line << ": " << Statement.Error;
        // Adds 1 for a real statement and 0 for a comment or blank line.
        Statements += Statement.Kind != EScriptStatementKind::Skipped;
    }
    // Keeps the test from passing on a file that is empty or holds only comments, where the loop
    // would find no fault either.
    EXPECT_GT(Statements, 20);
}

// The echo must hide passwords in faulty statements too, since the text of a statement may be
// shown whether or not it parses.
TEST(ScriptStatementTests, TheEchoMasksEveryPasswordValue)
{
    // Used alone as a quoted or unclosed value and doubled to 200000 characters as a bare one.
    // Each must shrink to the same mask of eight asterisks, which tells nothing of the length.
    const std::string Long(100000, 'x');
    struct FCase
    {
        std::string Statement;
        std::string Echo;
    };
    // The parameter name matters and not the text: user=password=x is a value of user and stays as
    // it is. A reference is shown only when it is the whole value, so ${A} stays but ${A}x is
    // masked, as its x is literal text. When a password's value is missing and another name with
    // "=" follows, as in "password = PassWord =s", the second is read as a new argument and its s
    // is masked. For command, the word PASS must be followed by a blank: "PASS s3 cret" loses
    // everything after it, while "PASSWORD x" is left alone.
    const FCase Cases[] = {
        {"call A.b user=u password=\"s3 cr\\\"et\" port=21", "call A.b user=u password=******** port=21"},
        {"call A.b PassWord=plain", "call A.b PassWord=********"},
        {"call A.b password=[a, \"b c\"] as x", "call A.b password=******** as x"},
        {"call A.b password=${SECRET} user=u", "call A.b password=${SECRET} user=u"},
        {"call A.b user=password=x", "call A.b user=password=x"},
        // Only a value that is one reference is shown.
        {"call A.b password=${A}x user=u", "call A.b password=******** user=u"},
        {"call A.b password=${A}${B}", "call A.b password=********"},
        {"call A.b password=${A", "call A.b password=********"},
        // Another argument's value is shown as written.
        {"call A.b user=\"x password=y\" password=p", "call A.b user=\"x password=y\" password=********"},
        // Blanks around "=" (the parser's fault) and any other fault: the value is read as the parser reads one,
        // an unterminated quote running to the end of the line.
        {"call A.b password = s user=u", "call A.b password = ******** user=u"},
        {"call A.b Password\t=\t\"s 1\" user=u", "call A.b Password\t=\t******** user=u"},
        {"call A.b password= s", "call A.b password= ********"},
        {"call A.b password =", "call A.b password ="},
        {"call A.b password=\"unclosed user=u", "call A.b password=********"},
        {"call A.b password=\"a\\q b\" user=u", "call A.b password=******** user=u"},
        {"call A.b port=1 port=2 password=p user=u PASSWORD = \"q \\\" r\" x=1",
         "call A.b port=1 port=2 password=******** user=u PASSWORD = ******** x=1"},
        {"call A.b port= password = [a, \"b] c\", d] e", "call A.b port= password = ******** e"},
        {"call A.b port= password = ${A} password = [${A}", "call A.b port= password = ${A} password = ********"},
        {"call A.b password = PassWord =s password=p=q", "call A.b password = PassWord =******** password=********"},
        {"call A.b as x password=p", "call A.b as x password=********"},
        {"fetch password=p", "fetch password=********"},
        {"call password=p.q", "call password=********"},
        {"call A.b password=\"" + Long + "\"", "call A.b password=********"},
        {"call A.b password=" + Long + Long + " user=u", "call A.b password=******** user=u"},
        {"call A.b password=\"" + Long, "call A.b password=********"},
        {"call A.b password = \"" + Long + "\" user=u", "call A.b password = ******** user=u"},
        {"call A.b PASSWORD =" + Long + Long + " user=u", "call A.b PASSWORD =******** user=u"},
        // An argument begins right after a closing quote or bracket; what is glued to a password's is the password's.
        {"call A.b user=\"u\"password=p port=1", "call A.b user=\"u\"password=******** port=1"},
        {"call A.b user=[a, b]PassWord = p", "call A.b user=[a, b]PassWord = ********"},
        {"call A.b password=\"abc\"glued user=u", "call A.b password=******** user=u"},
        {"call A.b password=[a]user=u port=1", "call A.b password=******** port=1"},
        {"call A.b user=\"u\"password=${A} x=1", "call A.b user=\"u\"password=${A} x=1"},
        // Not read as a call: a password's value ends where another glued to a quote in it begins.
        {"fetch password= j=\"\"password\t=s x", "fetch password= ********password\t=******** x"},
        {"fetch password=a]PASSWORD =s x", "fetch password=********PASSWORD =******** x"},
        {"fetch password=\"a\"password=s x", "fetch password=******** x"},
        // A raw command that sends a password, in any letter case and past a fault in it.
        {"call A.b command=\"PASS s3 cret\" x=1", "call A.b command=\"PASS ********\" x=1"},
        {"call A.b x=1 Command=\"pass s3\\qcret\" y=1", "call A.b x=1 Command=\"pass ********\" y=1"},
        {"call A.b command=\"pass s3cret", "call A.b command=\"pass ********"},
        {"call A.b command=\"PASSWORD x\" y=\"PASS z\"", "call A.b command=\"PASSWORD x\" y=\"PASS z\""},
    };
    for (const FCase& Case : Cases)
    {
        // Cuts the statement to 80 characters so that a failure of one of the very long rows stays
        // readable.
        SCOPED_TRACE(Case.Statement.substr(0, 80));
        // Masking takes both the text and its parsed form: the text is what gets printed, and the
        // statement tells where the parser found its values.
        EXPECT_EQ(maskedScriptStatement(Case.Statement, parseScriptStatement(Case.Statement)), Case.Echo);
    }
}

// An argument may begin right after a closing quote or bracket, but not after a password's: what is glued there is
// the password's, and no report quotes it.
TEST(ScriptStatementTests, WhatIsGluedToAPasswordsCloseIsPartOfIt)
{
    // Two arguments start without a blank before them: password after the closing quote of host,
    // and PORT after the closing bracket of user. That makes four arguments from two groups of
    // text.
    const FScriptStatement Glued = parseScriptStatement("call A.b host=\"h\"password=p user=[u]PORT=1");
    EXPECT_EQ(Glued.Fault, EScriptFault::None) << Glued.Error;
    ASSERT_EQ(Glued.Arguments.size(), 4u);
    EXPECT_EQ(Glued.Arguments[1].Name, "password");
    EXPECT_EQ(Glued.Arguments[1].Value.Text, "p");
    EXPECT_EQ(Glued.Arguments[3].Name, "PORT");

    // Covers a quoted password, a list and an empty list, followed by plain text, by something
    // that looks like an argument and by another quoted text. In "password="s"secret=1", the word
    // secret must not become a parameter name, because a message about it would print part of the
    // password.
    for (const char* Statement : {"call A.b password=\"s\"secret", "call A.b password=\"s\"secret=1 x=2",
                                  "call A.b password=[s]secret", "call A.b x=1 password=[]\"secret\""})
    {
        SCOPED_TRACE(Statement);
        const FScriptStatement Parsed = parseScriptStatement(Statement);
        EXPECT_EQ(Parsed.Fault, EScriptFault::Argument);
        EXPECT_EQ(Parsed.FaultParameter, "password");
        // The message names the parameter and the rule but none of the text that was glued on.
        EXPECT_EQ(Parsed.Error, "parameter \"password\" of A.b: expected a blank after the value");
    }
}

// The echo masks a password where the parser read it, also where the scan of the text finds no name "password".
TEST(ScriptStatementTests, TheEchoMasksAPasswordWhereTheParserReadIt)
{
    // The names in the text are pw and x, so a search for "password" or "command" finds nothing to
    // mask.
    const std::string Text = "call A.b pw=s3cret x=\"PASS y\"";
    // Not const, because the parsed names are changed below while the text stays the same. Only
    // the places recorded during parsing can then lead to the values.
    FScriptStatement Statement = parseScriptStatement(Text);
    ASSERT_EQ(Statement.Arguments.size(), 2u);
    Statement.Arguments[0].Name = "Password";
    // With this name the second value counts as a raw command, so the word PASS stays and what
    // follows it is masked up to the closing quote.
    Statement.Arguments[1].Name = "command";
    EXPECT_EQ(maskedScriptStatement(Text, Statement), "call A.b pw=******** x=\"PASS ********\"");
}

TEST(ScriptStatementTests, AWaitTakesAFiniteTimeOutOfAtMostADay)
{
    // 86400 is 24 * 60 * 60, one day in seconds, and the limit itself is allowed. Fractions and
    // exponents are accepted: 1e4 is 10000 seconds.
    for (const char* Good : {"wait 86400 a.b", "wait 0.001 a.b", "wait 1e4 a.b"})
        EXPECT_EQ(parseScriptStatement(Good).Fault, EScriptFault::None) << Good;
    struct FCase
    {
        const char* Statement;
        const char* Error;
    };
    // There are two different messages. 1e300 and 86400.5 are finite numbers above the limit, so
    // the message names the limit. 1e400 is beyond the largest double, about 1.8e308, and is
    // refused like text that is no time-out, together with nan, -inf and -0.
    const FCase Cases[] = {
        {"wait 1e300 a.b", "wait takes a time-out of at most 86400 seconds, not \"1e300\""},
        {"wait 86400.5 a.b", "wait takes a time-out of at most 86400 seconds, not \"86400.5\""},
        {"wait 1e400 a.b", "wait takes a time-out in seconds first, not \"1e400\""},
        {"wait nan a.b", "wait takes a time-out in seconds first, not \"nan\""},
        {"wait -inf a.b", "wait takes a time-out in seconds first, not \"-inf\""},
        {"wait -0 a.b", "wait takes a time-out in seconds first, not \"-0\""},
    };
    for (const FCase& Case : Cases)
    {
        const FScriptStatement Statement = parseScriptStatement(Case.Statement);
        EXPECT_EQ(Statement.Fault, EScriptFault::Head) << Case.Statement;
        EXPECT_EQ(Statement.Error, Case.Error);
    }
}

// Names are compared without regard to letter case, and the message quotes the second spelling,
// PORT, as the script wrote it.
TEST(ScriptStatementTests, AParameterGivenTwiceInAnotherLetterCaseIsGivenTwice)
{
    const FScriptStatement Statement = parseScriptStatement("call A.b port=1 PORT=2");
    EXPECT_EQ(Statement.Fault, EScriptFault::Argument);
    EXPECT_EQ(Statement.Error, "parameter \"PORT\" of A.b: given twice");
}

// Engine text is quoted straight from UTF-16; what it prints is the quoted form of its UTF-8.
TEST(ScriptValueTests, EngineTextPrintsQuotedAsItsUtf8)
{
    // Text is the engine's UTF-16 input and Printed the expected bytes, with the surrounding
    // quotes.
    struct FCase
    {
        std::u16string Text;
        std::string Printed;
    };
    const FCase Cases[] = {
        {u"plain text", "\"plain text\""},
        {u"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
        {u"line\r\n\tend\x01", "\"line\\r\\n\\tend\\x01\""},
        {u"J\u00fcrgen \u65e5", "\"J\xC3\xBCrgen \xE6\x97\xA5\""},
        {u"\U0001F600\"", "\"\xF0\x9F\x98\x80\\\"\""},
        {std::u16string(u"x") + char16_t(0xD800) + u"y", "\"x?y\""},
        {u"", "\"\""},
    };
    for (const FCase& Case : Cases)
    {
        // Starts with some text, so that the check also shows that the function appends and leaves
        // what was there.
        std::string Printed = "before ";
        appendQuotedScriptText(Printed, FString(Case.Text));
        EXPECT_EQ(Printed, "before " + Case.Printed);
        // Quoting the converted UTF-8 must give the same result as quoting the UTF-16 directly. A
        // change to the escapes has to be made for both.
        EXPECT_EQ(Case.Printed, quoteScriptText(FString(Case.Text).ToUtf8()));
    }
}
