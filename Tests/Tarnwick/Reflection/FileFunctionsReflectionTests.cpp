// The file utility class as scripts see it: its 25 functions with their flags and parameter records, its native
// function table, its two enumerations and the engine's "DateTime" structure; and calls by name that reach the
// functions through their thunks, on real files in a temporary project directory.

#include "EngineTestSupport.h"
#include "FileFunctionsCorvane.h"
#include "Misc/Paths.h"
#include "ReflectedVocabulary.h"
#include "TarnwickReflection.h"
#include "TemporaryDirectory.h"
#include "UObject/CoreStructs.h"
#include "UObject/Stack.h"

#include <functional>
#include <map>
#include <sys/stat.h>

using namespace ReflectedVocabulary;
using namespace std::string_literals;
using EType = EFileFunctionsCorvaneDirectoryType;
using EEncoding = EFileFunctionsCorvaneEncodingOptions;

namespace
{
// Reflected names leave out the C++ prefix, so UFileFunctionsCorvane is looked up without its U.
// The lookup helpers take this name together with a function name.
const char* const ClassName = "FileFunctionsCorvane";

// The order matters as much as the names: the list is compared whole with both the native table
// and the function links. A function added to the class has to be entered here at its place in
// name order, for example between "fileSize" and "fileToBase64String", and not at the end.
const Strings NativeTableOrder = {
    "addBytesToFile",      "base64StringToBytes",      "base64StringToString", "bytesToBase64String",
    "createDirectory",     "deleteDirectory",          "deleteFile",           "directoryExists",
    "fileExists",          "fileSize",                 "fileToBase64String",   "getAccessTimeStamp",
    "getAllFilesFromDirectory", "getFilenameOnDisk",   "getMD5FromFile",       "getTimeStamp",
    "isReadOnly",          "moveFile",                 "readBytesFromFile",    "readStringFromFile",
    "setReadOnly",         "setTimeStamp",             "stringToBase64String", "writeBytesToFile",
    "writeStringToFile"};

// The records behind a function's parameters: an enumeration and an array each bring one more.
int32 recordCount(const UFunction* Function)
{
    int32 Count = 0;
    // The two casts joined by || give a bool, which adds 0 or 1. A plain string parameter
    // therefore counts 1, and an enumeration or an array counts 2, its own record and that of its
    // underlying type or element.
    for (const auto& Parameter : Function->GetProperties())
        Count += 1 + (CastField<FEnumProperty>(Parameter.get()) || CastField<FArrayProperty>(Parameter.get()));
    return Count;
}

// Building from the iterator range keeps zero bytes, so a string such as 00 01 02 FF arrives with
// its full four bytes. bytesOf does the same in the other direction.
TArray<uint8> arrayOf(const std::string& Bytes) { return TArray<uint8>(Bytes.begin(), Bytes.end()); }
std::string bytesOf(const TArray<uint8>& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }
} // namespace

// GoogleTest makes a new fixture object for each test, so each one starts in its own temporary
// directory and sees no files of another. The project directory is a process-wide setting, which
// is why it is set before the test body and cleared after it.
class FileFunctionsReflectionTests : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The classes, functions and structures looked
    // up by name below exist only after the engine has started.
    static void SetUpTestSuite() { startEngineForTests(); }
    void SetUp() override { FPaths::setProjectDir(Project.text()); }
    // TearDown runs before the fixture's members are destroyed, so the engine stops pointing at
    // the temporary directory while that object still exists.
    void TearDown() override { FPaths::setProjectDir(FString()); }

    // Calls the function by name: Arguments sets the inputs in the parameter block, Check reads the block after.
    static void call(const char* Name, const std::function<void(FFunctionCall&)>& Arguments,
                     const std::function<void(FFunctionCall&)>& Check)
    {
        // The many calls below share the assertions in this helper, so the trace adds the
        // function's name to a failure message.
        SCOPED_TRACE(Name);
        UFunction* Function = function(ClassName, Name);
        // A failed ASSERT returns from this helper only. Arguments and Check are then not run,
        // while the test body goes on with its next call.
        ASSERT_NE(Function, nullptr);
        // The parameter block belongs to this local object, so references taken from it are good
        // only until the helper returns. An input that Arguments leaves alone keeps the block's
        // initial value, and many calls below rely on that for directoryType.
        FFunctionCall Call(Function);
        Arguments(Call);
        // No object is passed, because the functions of this class are static. Check runs only
        // after a successful call, so it never reads a block the function has not seen.
        ASSERT_TRUE(Call.Invoke());
        Check(Call);
    }

    FTemporaryDirectory Project;
};

TEST_F(FileFunctionsReflectionTests, ClassFactsAndNativeTableInNameOrder)
{
    UClass* Class = tarnwickClass(ClassName);
    ASSERT_NE(Class, nullptr);
    EXPECT_EQ(Class, UFileFunctionsCorvane::StaticClass());
    // The builder has to hand back the class already registered and not make a second one.
    // Comparing pointers shows this, where comparing names would not.
    EXPECT_EQ(Class, constructTarnwickClass<UFileFunctionsCorvane>());
    EXPECT_EQ(Class->GetSuperClass(), UObject::StaticClass());
    EXPECT_EQ(Class->GetWithinClass(), UObject::StaticClass());
    // The flags are compared as a whole, so an extra flag fails the test just as a missing one
    // does.
    EXPECT_EQ(Class->GetClassFlags(), CLASS_Native | CLASS_RequiredAPI | CLASS_Constructed);
    EXPECT_EQ(utf8(Class->GetConfigName()), "Engine");
    EXPECT_TRUE(Class->GetProperties().IsEmpty());

    // The names are gathered in the table's own order and not sorted, so the comparison below
    // checks the order too.
    Strings Table;
    for (const auto& [Name, Thunk] : Class->GetNativeFunctionLookupTable())
    {
        Table.push_back(utf8(Name.ToString()));
        EXPECT_NE(Thunk, nullptr);
    }
    EXPECT_EQ(Table, NativeTableOrder);
    // The function links are in the same order, each function bound to its thunk by name.
    EXPECT_EQ(functionNames(Class), NativeTableOrder);
    for (UFunction* Function : Class->GetFunctions())
    {
        // The pointer stored in the function must equal the one the class's table gives for the
        // same name. A thunk bound under the wrong name would be non-null and pass the next check,
        // but fail here.
        EXPECT_EQ(Function->Func, Class->FindNativeFunction(Function->GetFName())) << utf8(Function->GetName());
        EXPECT_NE(Function->Func, nullptr);
        EXPECT_EQ(Function->GetOuter(), Class);
        EXPECT_EQ(Function->GetFlags(), RF_Public | RF_Transient | RF_MarkAsNative);
        EXPECT_EQ(Function->GetRPCId(), 0);
        EXPECT_EQ(Function->GetRPCResponseId(), 0);
    }

    // The engine makes the default object, through the default-constructor hook, and nothing else.
    UObject* Default = Class->GetDefaultObjectIfBuilt();
    // An assertion and not an expectation, since the next line goes through the pointer.
    ASSERT_NE(Default, nullptr);
    EXPECT_EQ(Default->GetClass(), Class);
    FVTableHelper Helper;
    EXPECT_EQ(Class->ClassVTableHelperCtorCaller(Helper), nullptr);
}

TEST_F(FileFunctionsReflectionTests, FunctionsCarryTheFlagsOfTheirKind)
{
    const EFunctionFlags Static = FUNC_Final | FUNC_Native | FUNC_Static | FUNC_Public | FUNC_BlueprintCallable;
    std::map<std::string, EFunctionFlags> Expected;
    // Assigning through the map means a name given to two kinds keeps only the later flags. The
    // total then falls below 25 and the size check stops the test: 10 names, 12 names and 3 names
    // make up the full count.
    auto kind = [&](EFunctionFlags Flags, const Strings& Names) {
        for (const std::string& Name : Names)
            Expected[Name] = Flags;
    };
    // The only result of these functions, if they have one, is the return value. Its record is
    // marked Out as well, yet it does not bring FUNC_HasOutParms.
    kind(Static, {"createDirectory", "deleteDirectory", "deleteFile", "directoryExists", "fileExists", "fileSize",
                  "getFilenameOnDisk", "isReadOnly", "moveFile", "setReadOnly"});
    // What puts a function in this group is an output besides the return value, such as "success"
    // or "base64String". Adding such a parameter to a function of the first group moves it here.
    kind(Static | FUNC_HasOutParms,
         {"addBytesToFile", "base64StringToBytes", "base64StringToString", "bytesToBase64String", "fileToBase64String",
          "getAllFilesFromDirectory", "getMD5FromFile", "readBytesFromFile", "readStringFromFile",
          "stringToBase64String", "writeBytesToFile", "writeStringToFile"});
    // These three are the functions that pass an FDateTime, two as the return value and one as an
    // input.
    kind(Static | FUNC_HasDefaults, {"getAccessTimeStamp", "getTimeStamp", "setTimeStamp"});
    ASSERT_EQ(Expected.size(), 25u);
    // The names come from the class, not from the map. A function unknown to the map gets a new
    // entry with no flags, so its comparison fails and prints its name.
    for (const UFunction* Function : tarnwickClass(ClassName)->GetFunctions())
        EXPECT_EQ(Function->GetFunctionFlags(), Expected[utf8(Function->GetName())]) << utf8(Function->GetName());
}

TEST_F(FileFunctionsReflectionTests, ParameterRecordsOfEveryFunction)
{
    // A record reads as name, type and flags. The brackets hold the inner record in the same form,
    // here the enumeration's underlying byte, with a dash where the flags would stand.
    const std::string Directory = "directoryType Enum<EFileFunctionsCorvaneDirectoryType>[UnderlyingType Byte -] Parm";
    const std::string FilePath = "filePath Str Parm";
    // An output parameter, unlike the return value below it, lacks the Return flag.
    // readBytesFromFile has both kinds: "success" as an output and the bytes as its return value.
    const std::string Success = "success Bool Parm|Out";
    const std::string Bytes = "bytes Array[bytes Byte -] Parm";
    const std::string ReturnsBool = "ReturnValue Bool Parm|Out|Return";
    const std::string ReturnsBytes = "ReturnValue Array[ReturnValue Byte -] Parm|Out|Return";
    const std::string ReturnsDateTime = "ReturnValue Struct<DateTime> Parm|Out|Return";
    // The lists are compared in order, so they follow the order of the function's parameters.
    // moveFile, for example, takes its target before its source, and base64StringToString has its
    // output first.
    const std::map<std::string, Strings> Expected = {
        {"addBytesToFile", {Directory, FilePath, Bytes, Success}},
        {"base64StringToBytes", {Directory, "base64String Str Parm", Success, ReturnsBytes}},
        {"base64StringToString", {"string Str Parm|Out", "base64String Str Parm"}},
        {"bytesToBase64String", {Bytes, "base64String Str Parm|Out"}},
        {"createDirectory", {Directory, "path Str Parm", ReturnsBool}},
        {"deleteDirectory", {Directory, FilePath, ReturnsBool}},
        {"deleteFile", {Directory, FilePath, ReturnsBool}},
        {"directoryExists", {Directory, "path Str Parm", ReturnsBool}},
        {"fileExists", {Directory, FilePath, ReturnsBool}},
        {"fileSize", {Directory, FilePath, "ReturnValue Int64 Parm|Out|Return"}},
        {"fileToBase64String",
         {Directory, FilePath, Success, "base64String Str Parm|Out", "fileName Str Parm|Out"}},
        {"getAccessTimeStamp", {Directory, FilePath, ReturnsDateTime}},
        {"getAllFilesFromDirectory",
         {Directory, FilePath, "count Int Parm|Out", "files Array[files Str -] Parm|Out",
          "filePaths Array[filePaths Str -] Parm|Out", "fileType Str Parm", "listFiles Bool Parm",
          "listDirectories Bool Parm"}},
        {"getFilenameOnDisk", {Directory, FilePath, "ReturnValue Str Parm|Out|Return"}},
        {"getMD5FromFile", {Directory, FilePath, Success, "MD5 Str Parm|Out"}},
        {"getTimeStamp", {Directory, FilePath, ReturnsDateTime}},
        {"isReadOnly", {Directory, FilePath, ReturnsBool}},
        {"moveFile",
         {"directoryTypeTo Enum<EFileFunctionsCorvaneDirectoryType>[UnderlyingType Byte -] Parm",
          "filePathTo Str Parm",
          "directoryTypeFrom Enum<EFileFunctionsCorvaneDirectoryType>[UnderlyingType Byte -] Parm",
          "filePathFrom Str Parm", ReturnsBool}},
        {"readBytesFromFile", {Directory, FilePath, Success, ReturnsBytes}},
        {"readStringFromFile", {Directory, FilePath, Success, "data Str Parm|Out"}},
        {"setReadOnly", {Directory, FilePath, "bNewReadOnlyValue Bool Parm", ReturnsBool}},
        {"setTimeStamp", {Directory, FilePath, "DateTime Struct<DateTime> Parm"}},
        {"stringToBase64String", {"string Str Parm", "base64String Str Parm|Out"}},
        {"writeBytesToFile", {Directory, FilePath, Bytes, Success}},
        {"writeStringToFile",
         {Directory, "data Str Parm", FilePath,
          "fileEncoding Enum<EFileFunctionsCorvaneEncodingOptions>[UnderlyingType Byte -] Parm", Success}},
    };
    // A map built from a list silently drops a second entry with the same key. The size check
    // catches that, as well as a function left out.
    ASSERT_EQ(Expected.size(), 25u);
    for (const auto& [Name, Parameters] : Expected)
    {
        SCOPED_TRACE(Name);
        const UFunction* Function = function(ClassName, Name.c_str());
        ASSERT_NE(Function, nullptr);
        // Compares the whole list at once, so a missing, added, renamed or reordered parameter
        // fails here.
        EXPECT_EQ(parameters(Function), Parameters);
        for (const auto& Parameter : Function->GetProperties())
        {
            EXPECT_TRUE(Parameter->HasAllPropertyFlags(CPF_NativeAccessSpecifierPublic));
            // Outputs carry Out without Ref in this class. This differs from the list events of
            // the client library, whose arrays are recorded as Const, Out and Ref together.
            EXPECT_FALSE(Parameter->HasAnyPropertyFlags(CPF_ConstParm | CPF_ReferenceParm));
            EXPECT_EQ(Parameter->GetArrayDim(), 1);
            EXPECT_TRUE(Parameter->GetRepNotifyFunc().IsNone());
            EXPECT_EQ(Parameter->GetObjectFlags(), RF_Public | RF_Transient | RF_MarkAsNative);
        }
    }
    // Five parameters, two of them enumerations: 5 + 2 = 7.
    EXPECT_EQ(recordCount(function(ClassName, "moveFile")), 7);
    // Eight parameters, with one enumeration and two arrays among them: 8 + 1 + 2 = 11.
    EXPECT_EQ(recordCount(function(ClassName, "getAllFilesFromDirectory")), 11);
}

TEST_F(FileFunctionsReflectionTests, EnumerationsStoreQualifiedEntriesAndTypeTheirParameters)
{
    UEnum* Directory = StaticEnum<EType>();
    UEnum* Encoding = StaticEnum<EEncoding>();
    ASSERT_NE(Directory, nullptr);
    ASSERT_NE(Encoding, nullptr);
    // The entries carry the enumeration's name in front and stand in this exact order. As the
    // whole list is compared, an additional closing entry for a maximum would fail.
    EXPECT_EQ(enumeratorNames(Directory),
              (Strings{"EFileFunctionsCorvaneDirectoryType::E_gd", "EFileFunctionsCorvaneDirectoryType::E_ad"}));
    EXPECT_EQ(enumeratorNames(Encoding),
              (Strings{"EFileFunctionsCorvaneEncodingOptions::E_AutoDetect",
                       "EFileFunctionsCorvaneEncodingOptions::E_ForceAnsi",
                       "EFileFunctionsCorvaneEncodingOptions::E_ForceUnicode",
                       "EFileFunctionsCorvaneEncodingOptions::E_ForceUTF8",
                       "EFileFunctionsCorvaneEncodingOptions::E_ForceUTF8WithoutBOM"}));
    expectPackageEnumeration(Directory);
    expectPackageEnumeration(Encoding);

    // 22 functions take a directory type (moveFile two), one takes the encoding.
    int32 WithDirectoryType = 0;
    // Functions and parameters are counted apart because moveFile has two directory types. It adds
    // one to the first count and two to the second, hence 22 and 23.
    int32 DirectoryTypeParameters = 0;
    Strings WithEncoding;
    for (const UFunction* Function : tarnwickClass(ClassName)->GetFunctions())
    {
        // Reset for each function, so a second directory type in the same function does not count
        // that function twice.
        bool bTakesDirectoryType = false;
        for (const auto& Parameter : Function->GetProperties())
        {
            const FEnumProperty* Enum = CastField<FEnumProperty>(Parameter.get());
            if (!Enum)
                continue;
            // One byte, in keeping with the Byte record of the underlying type. Code that writes
            // the parameter block must use an enumeration of the same width.
            EXPECT_EQ(Enum->GetSize(), 1);
            if (Enum->GetEnum() == Directory)
            {
                bTakesDirectoryType = true;
                ++DirectoryTypeParameters;
            }
            if (Enum->GetEnum() == Encoding)
                WithEncoding.push_back(utf8(Function->GetName()) + "." + utf8(Enum->GetName()));
        }
        // The bool adds 0 or 1. The three functions that add nothing are base64StringToString,
        // bytesToBase64String and stringToBase64String, which leaves 25 - 3 = 22.
        WithDirectoryType += bTakesDirectoryType;
    }
    EXPECT_EQ(WithDirectoryType, 22);
    EXPECT_EQ(DirectoryTypeParameters, 23);
    // Comparing the whole list also shows that no other function takes an encoding.
    EXPECT_EQ(WithEncoding, (Strings{"writeStringToFile.fileEncoding"}));
}

TEST_F(FileFunctionsReflectionTests, DateTimeIsACoreStructureOfTheEngine)
{
    UScriptStruct* DateTime = StaticStruct<FDateTime>();
    ASSERT_NE(DateTime, nullptr);
    // A second request must return the same object, since the pointer comparisons further down
    // rely on there being one structure.
    EXPECT_EQ(StaticStruct<FDateTime>(), DateTime);
    EXPECT_EQ(utf8(DateTime->GetName()), "DateTime");
    // The structure belongs to the engine's core package and not to the package of the class that
    // uses it.
    EXPECT_EQ(DateTime->GetOuter(), findPackage(TEXT("/Script/CoreUObject")));
    EXPECT_EQ(DateTime->GetStructureSize(), static_cast<int32>(sizeof(FDateTime)));
    EXPECT_EQ(DateTime->GetStructFlags(), STRUCT_Native);
    EXPECT_EQ(findStruct(TEXT("DateTime")), DateTime);

    for (const char* Name : {"getTimeStamp", "getAccessTimeStamp", "setTimeStamp"})
    {
        const UFunction* Function = function(ClassName, Name);
        // The last property is the return value in the two getters and the "DateTime" input in
        // setTimeStamp, so one expression finds the date in all three.
        const FStructProperty* Parameter = CastField<FStructProperty>(Function->GetProperties().Last().get());
        ASSERT_NE(Parameter, nullptr) << Name;
        EXPECT_EQ(Parameter->GetStruct(), DateTime) << Name;
        EXPECT_EQ(utf8(Parameter->GetCPPType()), "FDateTime");
    }

    // A parameter block's date starts at the minimum date and copies as a date.
    UFunction* SetTimeStamp = function(ClassName, "setTimeStamp");
    // Two separate blocks of the same function, so that the copy below has a source and a
    // destination that start out different.
    FFunctionCall First(SetTimeStamp);
    FFunctionCall Second(SetTimeStamp);
    EXPECT_EQ(First.Param<FDateTime>(TEXT("DateTime")), FDateTime::MinValue());
    // A leap day in the last second before midnight, which makes a value that is easily damaged if
    // it is not copied as a whole.
    First.Param<FDateTime>(TEXT("DateTime")) = FDateTime(2020, 2, 29, 23, 59, 59);
    // The property describes the function's layout and not one block, so this single lookup serves
    // both blocks. ValuePtr then gives the place of the value in the block it is called on.
    const FProperty* Parameter = First.FindParameter(FName(TEXT("DateTime")));
    // The destination comes first. Swapping the two would overwrite the date just set with the
    // minimum date.
    Parameter->CopyCompleteValue(Second.ValuePtr(Parameter), First.ValuePtr(Parameter));
    EXPECT_EQ(Second.Param<FDateTime>(TEXT("DateTime")), FDateTime(2020, 2, 29, 23, 59, 59));
}

TEST_F(FileFunctionsReflectionTests, ContentsThroughCallsByName)
{
    const FString Text(TEXT("Gr\u00FC\u00DFe\n"));
    call("writeStringToFile",
         [&](FFunctionCall& Call) {
             Call.Param<EType>(TEXT("directoryType")) = EType::E_gd;
             Call.Param<FString>(TEXT("data")) = Text;
             Call.Param<FString>(TEXT("filePath")) = TEXT("Saved/text.txt");
             Call.Param<EEncoding>(TEXT("fileEncoding")) = EEncoding::E_ForceUTF8;
         },
         [](FFunctionCall& Call) { EXPECT_TRUE(Call.Param<bool>(TEXT("success"))); });
    // E_ForceUTF8 puts the mark EF BB BF before the text, and the two non-ASCII letters take two
    // bytes each. The literal is split before "e" because that letter is a hex digit and would
    // otherwise be read as part of the escape \x9F.
    EXPECT_EQ(Project.read("Saved/text.txt"), "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e\n");
    // No directory type is set, and the block's initial value finds the file written with E_gd.
    // The text must come back without the leading mark.
    call("readStringFromFile", [](FFunctionCall& Call) { Call.Param<FString>(TEXT("filePath")) = TEXT("Saved/text.txt"); },
         [&](FFunctionCall& Call) {
             EXPECT_TRUE(Call.Param<bool>(TEXT("success")));
             EXPECT_EQ(Call.Param<FString>(TEXT("data")), Text);
         });

    // The absolute directory type, byte arrays in and out, and an append.
    const std::string Bytes("\0\x01\x02\xFF", 4);
    // The test makes no "New" directory beforehand, so the write also has to provide the missing
    // parent. The path is absolute here, while the calls after it reach the same file by its
    // relative path.
    call("writeBytesToFile",
         [&](FFunctionCall& Call) {
             Call.Param<EType>(TEXT("directoryType")) = EType::E_ad;
             Call.Param<FString>(TEXT("filePath")) = Project.text("New/b.bin");
             Call.Param<TArray<uint8>>(TEXT("bytes")) = arrayOf(Bytes);
         },
         [](FFunctionCall& Call) { EXPECT_TRUE(Call.Param<bool>(TEXT("success"))); });
    call("addBytesToFile",
         [](FFunctionCall& Call) {
             Call.Param<FString>(TEXT("filePath")) = TEXT("New/b.bin");
             Call.Param<TArray<uint8>>(TEXT("bytes")) = {9};
         },
         [](FFunctionCall& Call) { EXPECT_TRUE(Call.Param<bool>(TEXT("success"))); });
    // The appended byte follows the four written ones, giving 00 01 02 FF 09. An overwrite would
    // leave only 09.
    EXPECT_EQ(Project.read("New/b.bin"), Bytes + "\x09");
    call("readBytesFromFile", [](FFunctionCall& Call) { Call.Param<FString>(TEXT("filePath")) = TEXT("New/b.bin"); },
         [&](FFunctionCall& Call) {
             EXPECT_TRUE(Call.Param<bool>(TEXT("success")));
             EXPECT_EQ(bytesOf(Call.Param<TArray<uint8>>(TEXT("ReturnValue"))), Bytes + "\x09");
         });
    // The digest is taken over the same five bytes and is expected as lower-case hexadecimal.
    call("getMD5FromFile", [](FFunctionCall& Call) { Call.Param<FString>(TEXT("filePath")) = TEXT("New/b.bin"); },
         [](FFunctionCall& Call) {
             EXPECT_TRUE(Call.Param<bool>(TEXT("success")));
             EXPECT_EQ(utf8(Call.Param<FString>(TEXT("MD5"))), "d9c3aa19aca8fc4672a0d44095e14374");
         });
    // Bytes 00 01 02 become "AAEC". The remaining FF 09 fill only three characters, "/wk", and one
    // "=" pads the group. The file name comes back without its directory.
    call("fileToBase64String", [](FFunctionCall& Call) { Call.Param<FString>(TEXT("filePath")) = TEXT("New/b.bin"); },
         [](FFunctionCall& Call) {
             EXPECT_TRUE(Call.Param<bool>(TEXT("success")));
             EXPECT_EQ(utf8(Call.Param<FString>(TEXT("base64String"))), "AAEC/wk=");
             EXPECT_EQ(utf8(Call.Param<FString>(TEXT("fileName"))), "b.bin");
         });

    // Base64 of texts and bytes, the output of base64StringToString before its input.
    call("stringToBase64String", [&](FFunctionCall& Call) { Call.Param<FString>(TEXT("string")) = Text; },
         [](FFunctionCall& Call) { EXPECT_EQ(utf8(Call.Param<FString>(TEXT("base64String"))), "R3LDvMOfZQo="); });
    // The encoded text holds the eight UTF-8 bytes 47 72 C3 BC C3 9F 65 0A with no leading mark,
    // so decoding must give exactly the original string.
    call("base64StringToString",
         [](FFunctionCall& Call) { Call.Param<FString>(TEXT("base64String")) = TEXT("R3LDvMOfZQo="); },
         [&](FFunctionCall& Call) { EXPECT_EQ(Call.Param<FString>(TEXT("string")), Text); });
    // The bits of FB FF split into 62, 63 and 60, which are "+", "/" and "8". This pair of bytes
    // therefore covers both non-alphanumeric characters of standard Base64, and the padding too.
    call("bytesToBase64String", [](FFunctionCall& Call) { Call.Param<TArray<uint8>>(TEXT("bytes")) = {0xFB, 0xFF}; },
         [](FFunctionCall& Call) { EXPECT_EQ(utf8(Call.Param<FString>(TEXT("base64String"))), "+/8="); });
    call("base64StringToBytes", [](FFunctionCall& Call) { Call.Param<FString>(TEXT("base64String")) = TEXT("+/8="); },
         [](FFunctionCall& Call) {
             EXPECT_TRUE(Call.Param<bool>(TEXT("success")));
             EXPECT_EQ(bytesOf(Call.Param<TArray<uint8>>(TEXT("ReturnValue"))), "\xFB\xFF");
         });
}

TEST_F(FileFunctionsReflectionTests, FilesAndDirectoriesThroughCallsByName)
{
    // The inner lambda copies the pointer, since the outer parameter is gone by the time the call
    // runs. The texts passed in are literals and outlive it.
    auto path = [](const TCHAR* Path) { return [Path](FFunctionCall& Call) { Call.Param<FString>(TEXT("path")) = Path; }; };
    // A separate helper because the parameter name differs: createDirectory and directoryExists
    // call it "path", while the other functions used with this helper, deleteDirectory included,
    // call it "filePath".
    auto file = [](const TCHAR* Path) {
        return [Path](FFunctionCall& Call) { Call.Param<FString>(TEXT("filePath")) = Path; };
    };
    // The type of the expected value also picks the type read from the block, so it must match the
    // return type exactly. fileSize needs int64(5), as a plain 5 would ask for an int.
    auto returns = [](auto Expected) {
        return [Expected](FFunctionCall& Call) {
            EXPECT_EQ(Call.Param<decltype(Expected)>(TEXT("ReturnValue")), Expected);
        };
    };
    call("createDirectory", path(TEXT("Logs")), returns(true));
    call("directoryExists", path(TEXT("Logs")), returns(true));
    Project.write("Logs/game.log", "12345");
    Project.write("Logs/notes.txt", "n");
    call("fileExists", file(TEXT("Logs/game.log")), returns(true));
    call("fileSize", file(TEXT("Logs/game.log")), returns(int64(5)));
    // The spelling differs from the disk in both the directory and the file name. The result is
    // the full path with the letters as they are stored on disk.
    call("getFilenameOnDisk", file(TEXT("logs/GAME.LOG")), returns(Project.text("Logs/game.log")));

    // Logs holds two files at this point, and only game.log fits the pattern. listDirectories
    // keeps its initial value.
    call("getAllFilesFromDirectory",
         [](FFunctionCall& Call) {
             Call.Param<FString>(TEXT("filePath")) = TEXT("Logs");
             Call.Param<FString>(TEXT("fileType")) = TEXT("*.log");
             Call.Param<bool>(TEXT("listFiles")) = true;
         },
         [](FFunctionCall& Call) {
             EXPECT_EQ(Call.Param<int32>(TEXT("count")), 1);
             EXPECT_EQ(Call.Param<TArray<FString>>(TEXT("files")), TArray<FString>{TEXT("game.log")});
             // The paths join the names to the directory as given.
             EXPECT_EQ(Call.Param<TArray<FString>>(TEXT("filePaths")), TArray<FString>{TEXT("Logs/game.log")});
         });
    // An output the function does not reach keeps what the caller's block held.
    call("getAllFilesFromDirectory",
         [](FFunctionCall& Call) {
             // Values the function would not plausibly produce, so finding them afterwards shows
             // that the outputs were left alone.
             Call.Param<int32>(TEXT("count")) = -5;
             Call.Param<TArray<FString>>(TEXT("files")) = {TEXT("stale")};
         },
         [](FFunctionCall& Call) {
             EXPECT_EQ(Call.Param<int32>(TEXT("count")), -5);
             EXPECT_EQ(Call.Param<TArray<FString>>(TEXT("files")), TArray<FString>{TEXT("stale")});
         });

    // A date in, a date out, and the file's time on disk.
    const FDateTime When(2021, 3, 4, 5, 6, 7);
    call("setTimeStamp",
         [&](FFunctionCall& Call) {
             Call.Param<FString>(TEXT("filePath")) = TEXT("Logs/game.log");
             Call.Param<FDateTime>(TEXT("DateTime")) = When;
         },
         [](FFunctionCall&) {});
    struct stat Info;
    ASSERT_EQ(::stat(Project.path("Logs/game.log").c_str(), &Info), 0);
    // The date is stored as UTC: 2021-03-04 00:00:00 is 1614816000, and 5 h 6 min 7 s adds 18367.
    // A conversion through local time would shift the result by the zone's offset.
    EXPECT_EQ(Info.st_mtim.tv_sec, 1614834367);
    call("getTimeStamp", file(TEXT("Logs/game.log")), returns(When));
    call("getAccessTimeStamp", file(TEXT("Logs/game.log")), returns(FDateTime::FromUnixTimestamp(Info.st_atim.tv_sec)));
    // A missing file gives the minimum date, so a caller can tell it from a real time without a
    // separate success flag.
    call("getTimeStamp", file(TEXT("Logs/missing.log")), returns(FDateTime::MinValue()));

    call("setReadOnly",
         [](FFunctionCall& Call) {
             Call.Param<FString>(TEXT("filePath")) = TEXT("Logs/notes.txt");
             Call.Param<bool>(TEXT("bNewReadOnlyValue")) = true;
         },
         returns(true));
    call("isReadOnly", file(TEXT("Logs/notes.txt")), returns(true));
    // Deleting is refused while the file is read-only. The next call leaves bNewReadOnlyValue at
    // its initial false, which clears the state, and the same deletion then succeeds.
    call("deleteFile", file(TEXT("Logs/notes.txt")), returns(false));
    call("setReadOnly", file(TEXT("Logs/notes.txt")), returns(true));
    call("deleteFile", file(TEXT("Logs/notes.txt")), returns(true));
    EXPECT_FALSE(Project.exists("Logs/notes.txt"));

    // Two directory types, the target's first.
    call("moveFile",
         [&](FFunctionCall& Call) {
             // The target uses an absolute path and the source a relative one, so the call would
             // fail if the two directory types were exchanged.
             Call.Param<EType>(TEXT("directoryTypeTo")) = EType::E_ad;
             Call.Param<FString>(TEXT("filePathTo")) = Project.text("moved.log");
             Call.Param<EType>(TEXT("directoryTypeFrom")) = EType::E_gd;
             Call.Param<FString>(TEXT("filePathFrom")) = TEXT("Logs/game.log");
         },
         returns(true));
    EXPECT_EQ(Project.read("moved.log"), "12345");
    // Logs is empty by now, since notes.txt was deleted and game.log moved away. The order of the
    // steps above matters for this one.
    call("deleteDirectory", file(TEXT("Logs")), returns(true));
    EXPECT_FALSE(Project.exists("Logs"));
}
