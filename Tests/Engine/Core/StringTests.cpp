/*
 * Checks the string type's UTF-8 decoding, formatting, searching and splitting, and the free
 * numeric helpers, against fixed texts. Each test stands alone and shares no state with the
 * others.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>

TEST(StringTests, Utf8RoundTripAndInvalidBytes)
{
    const FString Text(TEXT("Grüße 日本 \U0001F600"));
    EXPECT_EQ(FString(Text.ToUtf8()), Text);
    // 0xFF begins no UTF-8 sequence, so it becomes one '?'. The literal is split because "b" is a
    // hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(FString(std::string("a\xff" "b")), FString(TEXT("a?b")));
    // A sequence cut off at the end decodes as '?' per byte.
    EXPECT_EQ(FString(std::string("x\xe6\x97")), FString(TEXT("x??")));
}

TEST(StringTests, IncompleteUtf8Tail)
{
    struct
    {
        std::string Bytes;
        // How many bytes at the end belong to a sequence still waiting for its rest: F0 opens a
        // four-byte sequence, so F0 9F 98 leaves 3.
        int32 Tail;
    } Cases[] = {{"abc", 0}, {"a\xc3", 1}, {"a\xc3\xbc", 0}, {"\xe6\x97", 2}, {"\xe6\x97\xa5", 0}, {"\xf0\x9f\x98", 3}};
    for (const auto& Case : Cases)
        EXPECT_EQ(utf8IncompleteTail(Case.Bytes.data(), static_cast<int32>(Case.Bytes.size())), Case.Tail)
            << Case.Bytes;
}

TEST(StringTests, PrintfConversions)
{
    EXPECT_EQ(FString::Printf(TEXT("%s:%d:%lld"), TEXT("a"), -5, 1234567890123LL), FString(TEXT("a:-5:1234567890123")));
    EXPECT_EQ(FString::Printf(TEXT("%08X%02x"), 0xABCu, 7), FString(TEXT("00000ABC07")));
    EXPECT_EQ(FString::Printf(TEXT("%.2f%%"), 1.5f), FString(TEXT("1.50%")));
}

TEST(StringTests, SearchSplitTrim)
{
    const FString Text(TEXT("  227 Entering Passive Mode (127,0,0,1,4,1)\r\n"));
    EXPECT_TRUE(Text.TrimStartAndEnd().StartsWith(TEXT("227")));
    EXPECT_TRUE(FString(TEXT("Abc")).StartsWith(TEXT("aB")));
    EXPECT_FALSE(FString(TEXT("")).StartsWith(TEXT("2")));
    // The index counts the two leading blanks, since trimming returned a new string and left Text
    // as it was.
    EXPECT_EQ(Text.Find(TEXT("(")), 28);
    TArray<FString> Parts;
    EXPECT_EQ(FString(TEXT("/a//b/")).ParseIntoArray(Parts, TEXT("/"), true), 2);
    EXPECT_EQ(Parts[1], FString(TEXT("b")));
    EXPECT_EQ(FString(TEXT("a\\b\\c")).Replace(TEXT("\\"), TEXT("/")), FString(TEXT("a/b/c")));
}

TEST(StringTests, NumericHelpers)
{
    struct
    {
        const TCHAR* Text;
        bool Numeric;
        // The two answers are independent: "1.2.3" is not numeric yet reads as 1, and an empty
        // text is numeric with value 0.
        int64 Value;
    } Cases[] = {{TEXT("12.7"), true, 12}, {TEXT("abc"), false, 0}, {TEXT("-5"), true, -5}, {TEXT(""), true, 0},
                 {TEXT("1.2.3"), false, 1}, {TEXT("+42"), true, 42}};
    for (const auto& Case : Cases)
    {
        EXPECT_EQ(charsIsNumeric(Case.Text), Case.Numeric) << FString(Case.Text).ToUtf8();
        EXPECT_EQ(_wtoi64(Case.Text), Case.Value) << FString(Case.Text).ToUtf8();
    }
}
