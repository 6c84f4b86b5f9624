// What the engine knows of the package "/Script/Tarnwick" once it has started: classes, functions with their
// flags and parameters, event properties and signatures, enumerations and the job structure.

#include "EngineTestSupport.h"
#include "QueuedJobs.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "TarnwickAsyncNodes.h"
#include "ReflectedVocabulary.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickReflection.h"
#include "UObject/Stack.h"

#include <algorithm>
#include <map>
#include <set>

using namespace ReflectedVocabulary;

namespace
{
// The ten node classes, by their reflected names without the U prefix. A new node class must be
// added here as well as to the tables below, or the checks on factories and on Activate will not
// reach it.
const char* const NodeClasses[] = {"FTP_ConnectAsyncNode",       "FTP_DisconnectAsyncNode",  "FTP_ListDirAsyncNode",
                                   "FTP_ChangeDirAsyncNode",     "FTP_RenameAsyncNode",      "FTP_DeleteAsyncNode",
                                   "FTP_CommandAsyncNode",       "FTP_DownloadFileAsyncNode", "FTP_DownloadDirAsyncNode",
                                   "FTP_UploadFileAsyncNode"};
} // namespace

// The fixture keeps no state of its own. Its tests look at the one set of reflected objects in the
// process, which is why they compare pointers and do not change those objects.
class ReflectionTests : public ::testing::Test
{
protected:
    // Done once for the suite, because looking up classes and packages by name needs the engine to
    // be running.
    static void SetUpTestSuite() { startEngineForTests(); }
};

TEST_F(ReflectionTests, PackageHoldsTheClassesWithTheirFactsAndCounts)
{
    // One row for each class of the package. Functions counts delegate signatures along with
    // callable functions, and Events counts the class's properties, since the event properties are
    // the only ones these classes reflect.
    struct FExpected
    {
        const char* Name;
        UClass* Parent;
        EClassFlags Flags;
        int32 Functions;
        int32 Events;
    };
    // The instanced-reference flag comes with the event properties. A class without events, as the
    // last two rows of the table show, does not carry it.
    const EClassFlags Script = CLASS_Native | CLASS_RequiredAPI | CLASS_HasInstancedReference | CLASS_Constructed;
    // A node has two functions, its factory and its one signature, however many events it has:
    // three events of a download node share a single signature. The library's 30 are 22 native
    // functions and 8 signatures.
    UClass* const Node = UBlueprintAsyncActionBase::StaticClass();
    const std::vector<FExpected> Expected = {
        {"FTP_ConnectAsyncNode", Node, Script, 2, 2},       {"FTP_DisconnectAsyncNode", Node, Script, 2, 1},
        {"FTP_ListDirAsyncNode", Node, Script, 2, 2},       {"FTP_ChangeDirAsyncNode", Node, Script, 2, 2},
        {"FTP_RenameAsyncNode", Node, Script, 2, 2},        {"FTP_DeleteAsyncNode", Node, Script, 2, 2},
        {"FTP_CommandAsyncNode", Node, Script, 2, 1},       {"FTP_DownloadFileAsyncNode", Node, Script, 2, 3},
        {"FTP_DownloadDirAsyncNode", Node, Script, 2, 3},   {"FTP_UploadFileAsyncNode", Node, Script, 2, 3},
        {"TarnwickBPLibrary", UBlueprintFunctionLibrary::StaticClass(), Script, 30, 8},
        {"DNSClientFTP", UObject::StaticClass(), CLASS_Native | CLASS_Constructed, 0, 0},
        // Exported, but with no event property it holds no instanced references.
        {"FileFunctionsCorvane", UObject::StaticClass(), CLASS_Native | CLASS_RequiredAPI | CLASS_Constructed, 25, 0},
    };

    // Counting by package catches a class that the table does not know. The 13 are ten nodes, the
    // client library, DNSClientFTP and the file utility class.
    int32 InPackage = 0;
    for (UClass* Class : allClasses())
        InPackage += Class->GetOuter() == findPackage(TEXT("/Script/Tarnwick"));
    EXPECT_EQ(InPackage, 13);

    for (const FExpected& Row : Expected)
    {
        // Names the row in a failure, since the assertions in this loop are the same for all the
        // classes.
        SCOPED_TRACE(Row.Name);
        UClass* Class = tarnwickClass(Row.Name);
        // The lines below go through the pointer, so a missing class ends the test here.
        ASSERT_NE(Class, nullptr);
        EXPECT_EQ(Class->GetSuperClass(), Row.Parent);
        EXPECT_EQ(Class->GetWithinClass(), UObject::StaticClass());
        EXPECT_EQ(Class->GetClassFlags(), Row.Flags);
        EXPECT_EQ(utf8(Class->GetConfigName()), "Engine");
        EXPECT_EQ(Class->GetFunctions().Num(), Row.Functions);
        // Compares the number of all properties with the number of events, so a reflected property
        // of another kind would fail here even with the right events in place.
        EXPECT_EQ(Class->GetProperties().Num(), Row.Events);
    }
    UPackage* Package = findPackage(TEXT("/Script/Tarnwick"));
    // The cast is needed because the flag is an enumerator while the getter's value is compared as
    // an unsigned integer. Equality means no other package flag is set.
    EXPECT_EQ(Package->GetPackageFlags(), static_cast<uint32>(PKG_CompiledIn));
    // The builder returns the package that is already registered, so classes built later share the
    // same outer.
    EXPECT_EQ(Package, constructTarnwickPackage());
}

TEST_F(ReflectionTests, LibraryClassListsItsThirtyFunctionsInNameOrderWithoutCase)
{
    // The names are taken in the order of the class's function links, without sorting, since that
    // order is what is being tested.
    const Strings Names = functionNames(tarnwickClass("TarnwickBPLibrary"));
    const Strings Expected = {"breakDirectoryList",
                              "cancelFileTransfer",
                              "changeSocketPlatform",
                              "changeWorkingDirectory",
                              "connectToFTP_Server",
                              "Corvane_DownloadDelegate",
                              "Corvane_DownloadDelegate__DelegateSignature",
                              "Corvane_ListCurrentDirectoryDelegate",
                              "Corvane_ListCurrentDirectoryDelegate__DelegateSignature",
                              "Corvane_UploadDelegate",
                              "Corvane_UploadDelegate__DelegateSignature",
                              "CorvaneConnectionEventDelegate",
                              "CorvaneConnectionEventDelegate__DelegateSignature",
                              "CorvaneDeleteEventDelegate",
                              "CorvaneDeleteEventDelegate__DelegateSignature",
                              "CorvaneGoToDirectoryEventDelegate",
                              "CorvaneGoToDirectoryEventDelegate__DelegateSignature",
                              "CorvaneRenameEventDelegate",
                              "CorvaneRenameEventDelegate__DelegateSignature",
                              "CorvaneStatusEventDelegate",
                              "CorvaneStatusEventDelegate__DelegateSignature",
                              "deleteFile",
                              "disconnectFTP_Server",
                              "downloadFile",
                              "getFTP_ClientTarget",
                              "goToParentWorkingDirectory",
                              "list",
                              "renameFile",
                              "sendFTP_Command",
                              "uploadFile"};
    // Capital and small letters compare as equal, so "Corvane_DownloadDelegate" falls between
    // "connectToFTP_Server" and "deleteFile". The underscore sorts before the letters, which puts
    // "Corvane_UploadDelegate" ahead of "CorvaneConnectionEventDelegate". A signature follows
    // directly after the function whose name it extends.
    EXPECT_EQ(Names, Expected);

    // In a comparison by character code the capital F would come before the small d. Here
    // "disconnect" comes first, which shows that case is ignored.
    EXPECT_EQ(functionNames(tarnwickClass("FTP_DisconnectAsyncNode")),
              (Strings{"disconnectFTP_ServerAsncNode", "FTPDisconnectDelegate__DelegateSignature"}));
    // The opposite case: F comes before l, so the signature is first and the factory second. The
    // position of a node's factory therefore depends on its name and must not be assumed.
    EXPECT_EQ(functionNames(tarnwickClass("FTP_ListDirAsyncNode")),
              (Strings{"FTPListDirDelegate__DelegateSignature", "listAsyncNode"}));
}

TEST_F(ReflectionTests, NativeFunctionTablesBindEveryNativeFunctionByName)
{
    Strings LibraryTable;
    // The table holds pairs of a name and a thunk. Signatures have no native code, so only 22 of
    // the library's 30 functions appear in it.
    for (const auto& [Name, Thunk] : tarnwickClass("TarnwickBPLibrary")->GetNativeFunctionLookupTable())
    {
        LibraryTable.push_back(utf8(Name.ToString()));
        EXPECT_NE(Thunk, nullptr);
    }
    // The table keeps an order of its own, which differs from the function links: here the
    // "Corvane" names stand after "downloadFile", while the links have them before "deleteFile".
    // Code that needs a certain function should look it up by name and not by index.
    EXPECT_EQ(LibraryTable,
              (Strings{"breakDirectoryList", "cancelFileTransfer", "changeSocketPlatform", "changeWorkingDirectory",
                       "connectToFTP_Server", "deleteFile", "disconnectFTP_Server", "downloadFile",
                       "Corvane_DownloadDelegate", "Corvane_ListCurrentDirectoryDelegate", "Corvane_UploadDelegate",
                       "CorvaneConnectionEventDelegate", "CorvaneDeleteEventDelegate",
                       "CorvaneGoToDirectoryEventDelegate", "CorvaneRenameEventDelegate",
                       "CorvaneStatusEventDelegate", "getFTP_ClientTarget", "goToParentWorkingDirectory", "list",
                       "renameFile", "sendFTP_Command", "uploadFile"}));
    // A class may be reflected without any function. The table is then empty and not missing.
    EXPECT_TRUE(tarnwickClass("DNSClientFTP")->GetNativeFunctionLookupTable().IsEmpty());

    for (const char* NodeClass : NodeClasses)
    {
        SCOPED_TRACE(NodeClass);
        const UClass* Class = tarnwickClass(NodeClass);
        // A node exposes exactly one native function, its factory. This must hold before entry 0
        // is read in the next line.
        ASSERT_EQ(Class->GetNativeFunctionLookupTable().Num(), 1);
        // Takes the name from the table and looks for the function under it, so the table and the
        // function links are checked against each other.
        UFunction* Factory = Class->FindFunctionByName(Class->GetNativeFunctionLookupTable()[0].first);
        ASSERT_NE(Factory, nullptr);
        // A factory is called before any node exists, so it has to be static.
        EXPECT_TRUE(Factory->HasAnyFunctionFlags(FUNC_Static));
    }
    // Every native function has its thunk, every signature has none.
    for (UClass* Class : allClasses())
    {
        // The loop runs over all classes the engine knows, not just those of this package.
        // Comparing the two conditions as bools tests both directions at once: a native function
        // without a thunk fails, and so does a signature that has one.
        for (UFunction* Function : Class->GetFunctions())
            EXPECT_EQ(Function->Func != nullptr, Function->HasAnyFunctionFlags(FUNC_Native)) << utf8(Function->GetName());
    }
}

TEST_F(ReflectionTests, FunctionsCarryTheFlagsOfTheirKind)
{
    const EFunctionFlags StaticFunction = FUNC_Final | FUNC_Native | FUNC_Static | FUNC_Public | FUNC_BlueprintCallable;
    std::map<std::string, EFunctionFlags> Expected;
    // Fills the map by name. A name entered under two kinds would keep the later flags and make
    // the total smaller, which the size check after the groups would show.
    auto kind = [&](EFunctionFlags Flags, const Strings& Names) {
        for (const std::string& Name : Names)
            Expected[Name] = Flags;
    };
    // Twelve functions of the library and the ten node factories, 22 in all. An object as the
    // return value does not count as an output parameter, so they carry no FUNC_HasOutParms.
    kind(StaticFunction,
         {"cancelFileTransfer", "changeSocketPlatform", "changeWorkingDirectory", "connectToFTP_Server", "deleteFile",
          "disconnectFTP_Server", "downloadFile", "goToParentWorkingDirectory", "list", "renameFile",
          "sendFTP_Command", "uploadFile", "connectToFTP_ServerAsyncNode", "disconnectFTP_ServerAsncNode",
          "listAsyncNode", "changeWorkingDirectoryAsyncNode", "renameFileAsyncNode", "deleteFileAsyncNode",
          "sendFTP_CommandAsyncNode", "downloadFileAsyncNode", "downloadDirectoryAsyncNode", "uploadFileAsyncNode"});
    // The one function of the client library that splits a line into separate outputs, ten of
    // them, and so needs the flag for output parameters.
    kind(StaticFunction | FUNC_HasOutParms, {"breakDirectoryList"});
    // Marked pure on top of callable, because it only hands back the client object.
    kind(StaticFunction | FUNC_BlueprintPure, {"getFTP_ClientTarget"});
    // These need an object to run on, so the static flag is missing, and they are not callable
    // from scripts either.
    kind(FUNC_Final | FUNC_Native | FUNC_Public,
         {"CorvaneConnectionEventDelegate", "CorvaneStatusEventDelegate", "CorvaneGoToDirectoryEventDelegate",
          "Corvane_DownloadDelegate", "Corvane_UploadDelegate", "CorvaneDeleteEventDelegate",
          "CorvaneRenameEventDelegate"});
    // Its array is passed by constant reference, and such a parameter is recorded as an output.
    // That sets the flag even though the function only reads the list.
    kind(FUNC_Final | FUNC_Native | FUNC_Public | FUNC_HasOutParms, {"Corvane_ListCurrentDirectoryDelegate"});
    // Signatures are neither native nor final, as they only describe parameters. This agrees with
    // the rule that they have no thunk.
    const EFunctionFlags Sig = FUNC_MulticastDelegate | FUNC_Public | FUNC_Delegate;
    // The common ending is added in the loop, so the list holds only the part that differs: nine
    // node signatures and seven of the library.
    for (const char* Name : {"FTPConnect", "FTPDisconnect", "FTPChangeDir", "FTPRename", "FTPDelete", "FTPCommand",
                             "FTPDownloadFile", "FTPDownloadDir", "FTPUploadFile", "CorvaneConnectionEvent",
                             "CorvaneStatusEvent", "CorvaneGoToDirectoryEvent", "Corvane_Download", "Corvane_Upload",
                             "CorvaneDeleteEvent", "CorvaneRenameEvent"})
        Expected[std::string(Name) + "Delegate__DelegateSignature"] = Sig;
    // The two list events are entered separately because their array parameter brings the output
    // flag, for the same reason as in the function that raises the event.
    Expected["FTPListDirDelegate__DelegateSignature"] = Sig | FUNC_HasOutParms;
    Expected["Corvane_ListCurrentDirectoryDelegate__DelegateSignature"] = Sig | FUNC_HasOutParms;
    // 22 + 1 + 1 + 7 + 1 + 16 + 2 = 50. The key is the function's name without its class, so this
    // works only as long as no two of these classes share a function name.
    ASSERT_EQ(Expected.size(), 50u);

    // The file utility class's functions are checked with the rest of its vocabulary (FileFunctionsReflectionTests).
    size_t Seen = 0;
    for (UClass* Class : allClasses())
    {
        // The comparison by outer leaves out the engine's own classes, which are in the same list.
        if (Class->GetOuter() != findPackage(TEXT("/Script/Tarnwick")) || utf8(Class->GetName()) == "FileFunctionsCorvane")
            continue;
        for (UFunction* Function : Class->GetFunctions())
        {
            const std::string Name = utf8(Function->GetName());
            // Asked before the map is indexed, because indexing with an unknown name would add an
            // entry. That would hide the unknown function behind a comparison with empty flags and
            // change the size used at the end.
            ASSERT_TRUE(Expected.count(Name)) << Name;
            EXPECT_EQ(Function->GetFunctionFlags(), Expected[Name]) << Name;
            EXPECT_EQ(Function->GetOuter(), Class) << Name;
            EXPECT_EQ(Function->GetFlags(), RF_Public | RF_Transient | RF_MarkAsNative) << Name;
            EXPECT_EQ(Function->GetRPCId(), 0);
            EXPECT_EQ(Function->GetRPCResponseId(), 0);
            ++Seen;
        }
    }
    // The loop has shown that each function found is expected. Equal counts show the other half,
    // that no expected function is missing from the classes.
    EXPECT_EQ(Seen, Expected.size());
}

TEST_F(ReflectionTests, ParameterRecordsCarryTypesPassingUnderlyingTypesAndElements)
{
    // Class and function are kept apart because the lookup needs both. Parameters holds the
    // records in order, in the form of name, type and flags.
    struct FCase
    {
        const char* Class;
        const char* Function;
        Strings Parameters;
    };
    // Every reflected function of the client class and the node classes, with every event signature.
    const FCase Cases[] = {
        {"FTP_ConnectAsyncNode", "connectToFTP_ServerAsyncNode",
         {"domainOrIP Str Parm", "port Int Parm", "user Str Parm", "password Str Parm", "writeLogs Bool Parm",
          "tellServerToUseUTF8 Bool Parm", "ReturnValue Object<FTP_ConnectAsyncNode> Parm|Out|Return"}},
        {"FTP_DisconnectAsyncNode", "disconnectFTP_ServerAsncNode",
         {"ReturnValue Object<FTP_DisconnectAsyncNode> Parm|Out|Return"}},
        {"FTP_ListDirAsyncNode", "listAsyncNode",
         {"optionalDirectoryOrFile Str Parm", "ReturnValue Object<FTP_ListDirAsyncNode> Parm|Out|Return"}},
        {"FTP_ChangeDirAsyncNode", "changeWorkingDirectoryAsyncNode",
         {"directory Str Parm", "ReturnValue Object<FTP_ChangeDirAsyncNode> Parm|Out|Return"}},
        {"FTP_RenameAsyncNode", "renameFileAsyncNode",
         {"oldFileName Str Parm", "newFileName Str Parm", "ReturnValue Object<FTP_RenameAsyncNode> Parm|Out|Return"}},
        {"FTP_DeleteAsyncNode", "deleteFileAsyncNode",
         {"fileName Str Parm", "ReturnValue Object<FTP_DeleteAsyncNode> Parm|Out|Return"}},
        {"FTP_CommandAsyncNode", "sendFTP_CommandAsyncNode",
         {"command Str Parm", "optionalParamter Str Parm", "ReturnValue Object<FTP_CommandAsyncNode> Parm|Out|Return"}},
        {"FTP_DownloadFileAsyncNode", "downloadFileAsyncNode",
         {"resume Bool Parm", "filePathWithFileOnServer Str Parm", "downloadDir Str Parm",
          "directoryType Enum<EFTP_ClientDirectoryType>[UnderlyingType Byte -] Parm",
          "ReturnValue Object<FTP_DownloadFileAsyncNode> Parm|Out|Return"}},
        {"FTP_DownloadDirAsyncNode", "downloadDirectoryAsyncNode",
         {"optionalFilePathOnServer Str Parm", "localDownloadDir Str Parm",
          "directoryType Enum<EFTP_ClientDirectoryType>[UnderlyingType Byte -] Parm",
          "includingSubdirectories Bool Parm", "ReturnValue Object<FTP_DownloadDirAsyncNode> Parm|Out|Return"}},
        {"FTP_UploadFileAsyncNode", "uploadFileAsyncNode",
         {"resume Bool Parm", "filePathWithFile Str Parm",
          "directoryType Enum<EFTP_ClientDirectoryType>[UnderlyingType Byte -] Parm", "filePathOnServer Str Parm",
          "ReturnValue Object<FTP_UploadFileAsyncNode> Parm|Out|Return"}},
        {"FTP_ConnectAsyncNode", "FTPConnectDelegate__DelegateSignature",
         {"errorMessage Str Parm"}},
        {"FTP_DisconnectAsyncNode", "FTPDisconnectDelegate__DelegateSignature",
         {"serverMessage Str Parm"}},
        {"FTP_ListDirAsyncNode", "FTPListDirDelegate__DelegateSignature",
         {"result Array[result Str -] Const|Parm|Out|Ref", "errorMessage Str Parm"}},
        {"FTP_ChangeDirAsyncNode", "FTPChangeDirDelegate__DelegateSignature",
         {"errorMessage Str Parm"}},
        {"FTP_RenameAsyncNode", "FTPRenameDelegate__DelegateSignature",
         {"errorMessage Str Parm"}},
        {"FTP_DeleteAsyncNode", "FTPDeleteDelegate__DelegateSignature",
         {"errorMessage Str Parm"}},
        {"FTP_CommandAsyncNode", "FTPCommandDelegate__DelegateSignature",
         {"serverMessage Str Parm"}},
        {"FTP_DownloadFileAsyncNode", "FTPDownloadFileDelegate__DelegateSignature",
         {"errorMessage Str Parm", "megabyteLeft Float Const|Parm", "megabyteSent Float Const|Parm",
          "percent Int Const|Parm", "speedInMegabit Float Const|Parm"}},
        {"FTP_DownloadDirAsyncNode", "FTPDownloadDirDelegate__DelegateSignature",
         {"errorMessage Str Parm", "filesToDownload Int Const|Parm", "filesDownloaded Int Const|Parm",
          "percent Int Const|Parm", "filePercent Int Const|Parm", "file Str Const|Parm",
          "speedInMegabit Float Const|Parm"}},
        {"FTP_UploadFileAsyncNode", "FTPUploadFileDelegate__DelegateSignature",
         {"errorMessage Str Parm", "megabyteLeft Float Const|Parm", "megabyteSent Float Const|Parm",
          "percent Int Const|Parm", "speedInMegabit Float Const|Parm"}},
        {"TarnwickBPLibrary", "breakDirectoryList",
         {"type Enum<EFTP_ClientParseDirectoryType>[UnderlyingType Byte -] Const|Parm",
          "directoryLine Str Const|Parm", "isDirectory Bool Parm|Out", "permissions Str Parm|Out",
          "hardlinks Str Parm|Out", "owner Str Parm|Out", "group Str Parm|Out", "size Int64 Parm|Out",
          "date1 Str Parm|Out", "date2 Str Parm|Out", "date3 Str Parm|Out", "name Str Parm|Out"}},
        {"TarnwickBPLibrary", "cancelFileTransfer",
         {}},
        {"TarnwickBPLibrary", "changeSocketPlatform",
         {"platform Enum<ESocketPlatformFTP>[UnderlyingType Byte -] Parm"}},
        {"TarnwickBPLibrary", "changeWorkingDirectory",
         {"directory Str Parm", "ReturnValue Object<TarnwickBPLibrary> Parm|Out|Return"}},
        {"TarnwickBPLibrary", "connectToFTP_Server",
         {"domainOrIP Str Parm", "port Int Parm", "user Str Parm", "password Str Parm", "writeLogs Bool Parm",
          "tellServerToUseUTF8 Bool Parm", "ReturnValue Object<TarnwickBPLibrary> Parm|Out|Return"}},
        {"TarnwickBPLibrary", "deleteFile",
         {"fileName Str Parm", "ReturnValue Object<TarnwickBPLibrary> Parm|Out|Return"}},
        {"TarnwickBPLibrary", "disconnectFTP_Server",
         {"ReturnValue Object<TarnwickBPLibrary> Parm|Out|Return"}},
        {"TarnwickBPLibrary", "downloadFile",
         {"resume Bool Parm", "filePathWithFileOnServer Str Parm", "downloadDir Str Parm",
          "directoryType Enum<EFTP_ClientDirectoryType>[UnderlyingType Byte -] Parm",
          "ReturnValue Object<TarnwickBPLibrary> Parm|Out|Return"}},
        {"TarnwickBPLibrary", "getFTP_ClientTarget",
         {"ReturnValue Object<TarnwickBPLibrary> Parm|Out|Return"}},
        {"TarnwickBPLibrary", "goToParentWorkingDirectory",
         {"ReturnValue Object<TarnwickBPLibrary> Parm|Out|Return"}},
        {"TarnwickBPLibrary", "list",
         {"optionalDirectoryOrFile Str Parm", "ReturnValue Object<TarnwickBPLibrary> Parm|Out|Return"}},
        {"TarnwickBPLibrary", "renameFile",
         {"oldFileName Str Parm", "newFileName Str Parm", "ReturnValue Object<TarnwickBPLibrary> Parm|Out|Return"}},
        {"TarnwickBPLibrary", "sendFTP_Command",
         {"command Str Parm", "optionalParamter Str Parm", "ReturnValue Object<TarnwickBPLibrary> Parm|Out|Return"}},
        {"TarnwickBPLibrary", "uploadFile",
         {"resume Bool Parm", "localFilePathWithFile Str Parm",
          "directoryType Enum<EFTP_ClientDirectoryType>[UnderlyingType Byte -] Parm", "filePathOnServer Str Parm",
          "ReturnValue Object<TarnwickBPLibrary> Parm|Out|Return"}},
        {"TarnwickBPLibrary", "CorvaneConnectionEventDelegate",
         {"success Bool Const|Parm", "code Int Const|Parm", "serverMessage Str Const|Parm"}},
        {"TarnwickBPLibrary", "CorvaneDeleteEventDelegate",
         {"success Bool Const|Parm", "code Int Const|Parm", "serverMessage Str Const|Parm"}},
        {"TarnwickBPLibrary", "CorvaneGoToDirectoryEventDelegate",
         {"success Bool Const|Parm", "code Int Const|Parm", "serverMessage Str Const|Parm",
          "currentDir Str Const|Parm"}},
        {"TarnwickBPLibrary", "CorvaneRenameEventDelegate",
         {"success Bool Const|Parm", "code Int Const|Parm", "serverMessage Str Const|Parm"}},
        {"TarnwickBPLibrary", "CorvaneStatusEventDelegate",
         {"success Bool Const|Parm", "code Int Const|Parm", "serverMessage Str Const|Parm"}},
        {"TarnwickBPLibrary", "Corvane_DownloadDelegate",
         {"end Bool Const|Parm", "megabyteLeft Float Const|Parm", "megabyteSent Float Const|Parm",
          "percent Int Const|Parm", "speedInMegabit Float Const|Parm"}},
        {"TarnwickBPLibrary", "Corvane_ListCurrentDirectoryDelegate",
         {"fileList Array[fileList Str -] Const|Parm|Out|Ref"}},
        {"TarnwickBPLibrary", "Corvane_UploadDelegate",
         {"end Bool Const|Parm", "megabyteLeft Float Const|Parm", "megabyteSent Float Const|Parm",
          "percent Int Const|Parm", "speedInMegabit Float Const|Parm"}},
        {"TarnwickBPLibrary", "CorvaneConnectionEventDelegate__DelegateSignature",
         {"success Bool Parm", "code Int Parm", "serverMessage Str Parm"}},
        {"TarnwickBPLibrary", "CorvaneStatusEventDelegate__DelegateSignature",
         {"success Bool Parm", "code Int Parm", "serverMessage Str Parm"}},
        {"TarnwickBPLibrary", "CorvaneGoToDirectoryEventDelegate__DelegateSignature",
         {"success Bool Parm", "code Int Parm", "serverMessage Str Parm", "currentDir Str Parm"}},
        {"TarnwickBPLibrary", "Corvane_ListCurrentDirectoryDelegate__DelegateSignature",
         {"fileList Array[fileList Str -] Const|Parm|Out|Ref"}},
        {"TarnwickBPLibrary", "Corvane_DownloadDelegate__DelegateSignature",
         {"end Bool Const|Parm", "megabyteLeft Float Const|Parm", "megabyteSent Float Const|Parm",
          "percent Int Const|Parm", "speedInMegabit Float Const|Parm"}},
        {"TarnwickBPLibrary", "Corvane_UploadDelegate__DelegateSignature",
         {"end Bool Const|Parm", "megabyteLeft Float Const|Parm", "megabyteSent Float Const|Parm",
          "percent Int Const|Parm", "speedInMegabit Float Const|Parm"}},
        {"TarnwickBPLibrary", "CorvaneDeleteEventDelegate__DelegateSignature",
         {"success Bool Parm", "code Int Parm", "serverMessage Str Parm"}},
        {"TarnwickBPLibrary", "CorvaneRenameEventDelegate__DelegateSignature",
         {"success Bool Parm", "code Int Parm", "serverMessage Str Parm"}},

    };
    // Remembers pairs of class and function, so the second loop can ask whether a function was
    // covered. A row entered twice would collapse into one pair and leave fewer than 50.
    std::set<std::pair<std::string, std::string>> Listed;
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Function);
        UFunction* Function = function(Case.Class, Case.Function);
        // Stops at a row whose class or function name is wrong, before its parameters are read.
        ASSERT_NE(Function, nullptr);
        // An empty list is a real expectation as well: cancelFileTransfer must have no parameters
        // and no return value.
        EXPECT_EQ(parameters(Function), Case.Parameters);
        Listed.emplace(Case.Class, Case.Function);
    }
    // The table leaves no function of these classes out.
    EXPECT_EQ(Listed.size(), 50u);
    // Goes the other way, from the classes to the table. A function newly added to a class fails
    // here until it gets a row above.
    for (UClass* Class : allClasses())
    {
        const std::string ClassName = utf8(Class->GetName());
        if (Class->GetOuter() != findPackage(TEXT("/Script/Tarnwick")) || ClassName == "FileFunctionsCorvane")
            continue;
        for (const UFunction* Function : Class->GetFunctions())
            EXPECT_TRUE(Listed.count({ClassName, utf8(Function->GetName())})) << ClassName << "." << utf8(Function->GetName());
    }

    // Every parameter of every function: public access, one element, no replication notify, the objects'
    // flags; the return value, if any, last.
    for (UClass* Class : allClasses())
    {
        // Unlike the loop before, this one leaves no class out, so the rules also cover the file
        // utility class and the engine's own classes.
        for (UFunction* Function : Class->GetFunctions())
        {
            const auto& Parameters = Function->GetProperties();
            // The index is needed to check the position of the return value. A function without
            // parameters simply skips the loop.
            for (int32 I = 0; I < Parameters.Num(); ++I)
            {
                const FProperty& Parameter = *Parameters[I];
                // Both flags must be present, not just one of them.
                EXPECT_TRUE(Parameter.HasAllPropertyFlags(CPF_Parm | CPF_NativeAccessSpecifierPublic));
                EXPECT_EQ(Parameter.GetArrayDim(), 1);
                EXPECT_TRUE(Parameter.GetRepNotifyFunc().IsNone());
                EXPECT_EQ(Parameter.GetObjectFlags(), RF_Public | RF_Transient | RF_MarkAsNative);
                if (Parameter.HasAnyPropertyFlags(CPF_ReturnParm))
                {
                    // Code that reads the last property as the result depends on this position.
                    // For breakDirectoryList, which returns nothing, no parameter has the flag and
                    // the check is not reached.
                    EXPECT_EQ(I, Parameters.Num() - 1);
                    EXPECT_EQ(utf8(Parameter.GetName()), "ReturnValue");
                }
            }
        }
    }
}

TEST_F(ReflectionTests, EventPropertiesNameTheirSignatures)
{
    // Events lists the property names in the order of the class. Signatures lists the functions
    // they refer to, with neighbouring repeats reduced to one.
    struct FCase
    {
        const char* Class;
        Strings Events;
        Strings Signatures;
    };
    // The rows cover the different shapes: one, two and three events on one signature, and the
    // library, where each of the eight events has its own.
    const FCase Cases[] = {
        {"FTP_ConnectAsyncNode", {"OnSuccess", "OnFail"}, {"FTPConnectDelegate__DelegateSignature"}},
        {"FTP_DisconnectAsyncNode", {"OnFinish"}, {"FTPDisconnectDelegate__DelegateSignature"}},
        {"FTP_DownloadFileAsyncNode",
         {"OnSuccess", "OnFail", "OnProgress"},
         {"FTPDownloadFileDelegate__DelegateSignature"}},
        {"FTP_DownloadDirAsyncNode",
         {"OnFinish", "OnDetermineData", "OnFileProgress"},
         {"FTPDownloadDirDelegate__DelegateSignature"}},
        {"TarnwickBPLibrary",
         {"onCorvaneConnectionEventDelegate", "onCorvaneStatusEventDelegate", "onCorvaneGoToDirectoryEventDelegate",
          "onCorvane_ListCurrentDirectoryDelegate", "onCorvane_DownloadDelegate", "onCorvane_UploadDelegate",
          "onCorvaneDeleteEventDelegate", "onCorvaneRenameEventDelegate"},
         {"CorvaneConnectionEventDelegate__DelegateSignature", "CorvaneStatusEventDelegate__DelegateSignature",
          "CorvaneGoToDirectoryEventDelegate__DelegateSignature",
          "Corvane_ListCurrentDirectoryDelegate__DelegateSignature", "Corvane_DownloadDelegate__DelegateSignature",
          "Corvane_UploadDelegate__DelegateSignature", "CorvaneDeleteEventDelegate__DelegateSignature",
          "CorvaneRenameEventDelegate__DelegateSignature"}},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Class);
        UClass* Class = tarnwickClass(Case.Class);
        Strings Events, Signatures;
        for (const auto& Property : Class->GetProperties())
        {
            const auto* Event = CastField<FMulticastInlineDelegateProperty>(Property.get());
            // The cast gives null for a property of another kind, so this also states that the
            // classes in the table hold nothing but event properties.
            ASSERT_NE(Event, nullptr);
            Events.push_back(utf8(Event->GetName()));
            Signatures.push_back(utf8(Event->GetSignatureFunction()->GetName()));
            // The exact set of flags. Being assignable but not marked as callable, an event can be
            // bound from a script, while raising it stays with the native code.
            EXPECT_EQ(Event->GetPropertyFlags(),
                      CPF_InstancedReference | CPF_BlueprintAssignable | CPF_NativeAccessSpecifierPublic);
            // The signature must belong to the same class as the event, not to a class with a
            // similar one.
            EXPECT_EQ(Event->GetSignatureFunction()->GetOuter(), Class);
            EXPECT_EQ(Event->GetArrayDim(), 1);
        }
        // Removes neighbouring repeats only and keeps the order. Three events of a download node
        // give the same name three times and leave one, while the library's eight different names
        // all stay.
        Signatures.erase(std::unique(Signatures.begin(), Signatures.end()), Signatures.end());
        EXPECT_EQ(Events, Case.Events);
        EXPECT_EQ(Signatures, Case.Signatures);
    }
    // Four identical parameter lists, four signature objects.
    UClass* Library = tarnwickClass("TarnwickBPLibrary");
    // Collects the function objects themselves, since the question is whether the signatures are
    // separate objects and not whether they look alike.
    std::vector<UFunction*> Replies;
    for (const char* Name : {"CorvaneConnectionEventDelegate__DelegateSignature", "CorvaneDeleteEventDelegate__DelegateSignature",
                             "CorvaneRenameEventDelegate__DelegateSignature", "CorvaneStatusEventDelegate__DelegateSignature"})
        Replies.push_back(Library->FindFunctionByName(FName(FString(Name))));
    // Sorting by address brings equal pointers together, which std::unique needs to find them.
    std::sort(Replies.begin(), Replies.end());
    // std::unique returns the end when it has removed nothing, so equality means that the four
    // pointers differ.
    EXPECT_EQ(std::unique(Replies.begin(), Replies.end()), Replies.end());
    // After sorting by address it is not known which two signatures stand first and last. That
    // does not matter, because the four lists are the same: success, code and serverMessage.
    EXPECT_EQ(parameters(Replies[0]), parameters(Replies[3]));
}

TEST_F(ReflectionTests, EventPropertiesReachTheObjectsOwnEvents)
{
    // A real client object is needed here, as the property is asked for the event inside one
    // particular object.
    UTarnwickBPLibrary* Client = UTarnwickBPLibrary::getFTP_ClientTarget();
    UClass* Class = tarnwickClass("TarnwickBPLibrary");
    const auto* Property = CastField<FMulticastInlineDelegateProperty>(Class->FindPropertyByName(FName(TEXT("onCorvaneRenameEventDelegate"))));
    ASSERT_NE(Property, nullptr);
    // Compares addresses, not contents. The property must lead to the very member the C++ code
    // uses, or a script would bind to one event while the client raises another.
    EXPECT_EQ(Property->GetMulticastDelegate(Client), &Client->onCorvaneRenameEventDelegate);

    // The factory is called directly with empty texts and the node is not activated, since only
    // the address of its event matters.
    UFTP_UploadFileAsyncNode* Node = UFTP_UploadFileAsyncNode::uploadFileAsyncNode(false, FString(), EFTP_ClientDirectoryType::E_gd, FString());
    const auto* Pin = CastField<FMulticastInlineDelegateProperty>(
        Node->GetClass()->FindPropertyByName(FName(TEXT("OnProgress"))));
    // OnProgress is the node's third event, so it does not lie at the first event's place. A
    // property with a wrong offset would be noticed.
    EXPECT_EQ(Pin->GetMulticastDelegate(Node), &Node->OnProgress);
}

TEST_F(ReflectionTests, EnumerationsStoreQualifiedEntriesWithoutAMaximum)
{
    // Each entry is written out with its enumeration's name in front, as it is stored. The lists
    // are exact, so a change in the order of the enumerators fails too.
    const std::vector<std::pair<UEnum*, Strings>> Cases = {
        {StaticEnum<EFTP_ClientDirectoryType>(), {"EFTP_ClientDirectoryType::E_gd", "EFTP_ClientDirectoryType::E_ad"}},
        {StaticEnum<EFTP_ClientParseDirectoryType>(),
         {"EFTP_ClientParseDirectoryType::E_LINUX", "EFTP_ClientParseDirectoryType::E_WINDOWS"}},
        {StaticEnum<EFTP_CommandType>(),
         {"EFTP_CommandType::E_NONE", "EFTP_CommandType::E_CONNECT", "EFTP_CommandType::E_DISCONNECT",
          "EFTP_CommandType::E_LIST", "EFTP_CommandType::E_CHANGE_WORKING_DIR", "EFTP_CommandType::E_DOWNLOAD",
          "EFTP_CommandType::E_DOWNLOAD_DIR", "EFTP_CommandType::E_UPLOAD", "EFTP_CommandType::E_RENAME",
          "EFTP_CommandType::E_DELETE", "EFTP_CommandType::E_FILE_INFO", "EFTP_CommandType::E_COMMAND"}},
        {StaticEnum<EFTP_DataMode>(), {"EFTP_DataMode::E_NONE", "EFTP_DataMode::E_ASCII", "EFTP_DataMode::E_BINARY"}},
        {StaticEnum<EFTP_IPType>(), {"EFTP_IPType::E_NONE", "EFTP_IPType::E_IPv4", "EFTP_IPType::E_IPv6"}},
        {StaticEnum<ESocketPlatformFTP>(), {"ESocketPlatformFTP::DEFAULT", "ESocketPlatformFTP::SYSTEM"}},
    };
    for (const auto& [Enum, Entries] : Cases)
    {
        ASSERT_NE(Enum, nullptr);
        // Compares the complete list and thereby also shows that no entry for a maximum follows
        // the last enumerator.
        EXPECT_EQ(enumeratorNames(Enum), Entries);
        expectPackageEnumeration(Enum);
    }
    // Counts by package so that an enumeration without a row above is noticed: six rows, and two
    // from the file utility class.
    int32 InPackage = 0;
    for (UEnum* Enum : allEnums())
        InPackage += Enum->GetOuter() == findPackage(TEXT("/Script/Tarnwick"));
    // The file utility class brings the other two.
    EXPECT_EQ(InPackage, 8);
}

TEST_F(ReflectionTests, GettersAndBuildersBuildOnce)
{
    // Kept for comparison, so that later calls to the getter and the builder can be held against
    // the first result.
    UClass* Library = UTarnwickBPLibrary::StaticClass();
    EXPECT_EQ(UTarnwickBPLibrary::StaticClass(), Library);
    // Called twice on purpose: a builder that made a new class on each call could still agree with
    // the getter once.
    EXPECT_EQ(constructTarnwickClass<UTarnwickBPLibrary>(), Library);
    EXPECT_EQ(constructTarnwickClass<UTarnwickBPLibrary>(), Library);
    EXPECT_EQ(constructTarnwickClass<UFTP_DeleteAsyncNode>(), UFTP_DeleteAsyncNode::StaticClass());
    // The package, the enumerations and the structures follow the same rule as the classes: the
    // first call builds and later ones return the same object.
    EXPECT_EQ(constructTarnwickPackage(), constructTarnwickPackage());
    EXPECT_EQ(StaticEnum<EFTP_IPType>(), StaticEnum<EFTP_IPType>());
    EXPECT_EQ(StaticStruct<FFTPJobDataStruct>(), StaticStruct<FFTPJobDataStruct>());

    // One object of each name: no builder ran twice.
    std::map<std::string, int> Classes, Functions;
    for (UClass* Class : allClasses())
    {
        // The path includes the package, and for a function also its class. That keeps deleteFile
        // of the library apart from deleteFile of the file utility class, which a count by plain
        // name would take for a repeat.
        ++Classes[utf8(Class->GetPathName())];
        for (UFunction* Function : Class->GetFunctions())
            ++Functions[utf8(Function->GetPathName())];
    }
    // A second build would have left two objects under one path and a count of 2.
    for (const auto& [Name, Count] : Classes)
        EXPECT_EQ(Count, 1) << Name;
    for (const auto& [Name, Count] : Functions)
        EXPECT_EQ(Count, 1) << Name;
    // Enumerations are counted by plain name, so this asks for more than the checks above: no two
    // may share a name even in different packages.
    std::map<std::string, int> Enums;
    for (UEnum* Enum : allEnums())
        EXPECT_EQ(++Enums[utf8(Enum->GetName())], 1);
}

TEST_F(ReflectionTests, JobStructureIsAnOpaqueNativeBlock)
{
    UScriptStruct* Struct = StaticStruct<FFTPJobDataStruct>();
    ASSERT_NE(Struct, nullptr);
    EXPECT_EQ(utf8(Struct->GetName()), "FTPJobDataStruct");
    EXPECT_EQ(Struct->GetOuter(), findPackage(TEXT("/Script/Tarnwick")));
    // Scripts can pass the structure along but see no member of it. Its contents are known only to
    // the C++ code.
    EXPECT_TRUE(Struct->GetProperties().IsEmpty());
    EXPECT_EQ(Struct->GetStructFlags(), STRUCT_Native);
    // With no properties to add up, the size has to come from the C++ type. A block made for the
    // structure must be large enough for the real object.
    EXPECT_EQ(Struct->GetStructureSize(), static_cast<int32>(sizeof(FFTPJobDataStruct)));
    EXPECT_EQ(findStruct(TEXT("FTPJobDataStruct")), Struct);

    const UScriptStruct::ICppStructOps* Ops = Struct->GetCppStructOps();
    // The operations do the work that properties would do otherwise. Without them the engine could
    // not build, copy or destroy a value of this structure.
    ASSERT_NE(Ops, nullptr);
    EXPECT_EQ(Ops->GetSize(), static_cast<int32>(sizeof(FFTPJobDataStruct)));
    EXPECT_EQ(Ops->GetAlignment(), static_cast<int32>(alignof(FFTPJobDataStruct)));
    const UScriptStruct::FCapabilities& Can = Ops->GetCapabilities();
    // Gathers the answers that must be no, so that one loop can test them. IsPlainOldData belongs
    // here because the structure has a destructor to run, so its bytes must not simply be copied.
    const bool No[] = {Can.HasNoopConstructor,
                       Can.IsZeroConstruct,
                       Can.HasSerializer,
                       Can.HasStructuredSerializer,
                       Can.HasPostSerialize,
                       Can.HasNetSerializer,
                       Can.HasNetSharedSerialization,
                       Can.HasNetDeltaSerializer,
                       Can.HasPostScriptConstruct,
                       Can.IsPlainOldData,
                       Can.HasIdentical,
                       Can.HasExportTextItem,
                       Can.HasImportTextItem,
                       Can.HasAddStructReferencedObjects,
                       Can.HasSerializeFromMismatchedTag,
                       Can.HasStructuredSerializeFromMismatchedTag,
                       Can.HasGetTypeHash,
                       Can.IsAbstract};
    for (bool Answer : No)
        EXPECT_FALSE(Answer);
    // Destructor and copy are the two abilities the structure does have. Values must go through
    // them, since no reflected property could take care of the members.
    EXPECT_TRUE(Can.HasDestructor);
    EXPECT_TRUE(Can.HasCopy);
    EXPECT_EQ(Can.ComputedPropertyFlags, CPF_None);
    // With no network serialiser present, both calls must answer false without using the null
    // argument.
    EXPECT_FALSE(Ops->NetSerialize(nullptr));
    EXPECT_FALSE(Ops->NetDeltaSerialize(nullptr));
}

TEST_F(ReflectionTests, NodesInheritTheReflectedActivateOfTheEngineBaseAndRunTheirOwnThroughIt)
{
    UClass* Base = UBlueprintAsyncActionBase::StaticClass();
    // Requires exactly one function before entry 0 is read, so the test cannot pick up a different
    // function by accident.
    ASSERT_EQ(Base->GetFunctions().Num(), 1);
    UFunction* Activate = Base->GetFunctions()[0];
    EXPECT_EQ(utf8(Activate->GetName()), "Activate");
    // Neither static nor final: it needs an object to run on, and a node class can supply its own
    // version.
    EXPECT_EQ(Activate->GetFunctionFlags(), FUNC_Native | FUNC_Public | FUNC_BlueprintCallable);
    EXPECT_EQ(Activate->GetOuter(), Base);
    EXPECT_EQ(Base->GetOuter(), findPackage(TEXT("/Script/Engine")));
    EXPECT_TRUE(Activate->GetProperties().IsEmpty());
    ASSERT_NE(Activate->Func, nullptr);
    EXPECT_FALSE(Base->HasAnyClassFlags(CLASS_Abstract));
    // The node classes list only a factory and a signature, so the search has to go on to the
    // parent class. Getting the same pointer shows that they inherit the function and do not
    // reflect a copy.
    for (const char* NodeClass : NodeClasses)
        EXPECT_EQ(tarnwickClass(NodeClass)->FindFunctionByName(FName(TEXT("Activate"))), Activate) << NodeClass;

    // Called by name on a node, it runs the node class's Activate, which queues the node's job.
    FQueuedJobs Queued;
    // The recorder above is declared first, so it is already listening while the factory runs and
    // is destroyed after the two call objects. On the way out it may wait for the worker, up to
    // the limit of 10 seconds.
    FFunctionCall Factory(function("FTP_DeleteAsyncNode", "deleteFileAsyncNode"));
    Factory.Param<FString>(TEXT("fileName")) = TEXT("old.txt");
    ASSERT_TRUE(Factory.Invoke());
    // The node is read as a plain UObject, which is enough to call a reflected function on it and
    // to compare its address.
    UObject* Node = Factory.Param<UObject*>(TEXT("ReturnValue"));
    FFunctionCall Call(Activate);
    // The object is passed here because Activate is not static, while the factory above was
    // invoked without one.
    ASSERT_TRUE(Call.Invoke(Node));
    // Nothing is pumped between the call and this check, so the job must be reported within
    // Activate itself. Exactly one is expected, which also rules out that the factory queued one
    // of its own.
    ASSERT_EQ(Queued.Jobs.size(), 1u);
    // The job carries the node it came from, in the field for its kind of command. This shows that
    // the call reached the node class's own Activate and not just the base function.
    EXPECT_EQ(Queued.Jobs[0].deleteNode, Node);
}
