// The reflection records of the file utility class: its two enumerations, its 25 static functions with their
// parameters, and its native function table.

#include "FileFunctionsCorvane.h"
#include "TarnwickReflectionTables.h"
#include "UObject/CoreStructs.h"

using namespace TarnwickReflection;

// ---- Enumerations ---------------------------------------------------------------------------------------------

template <>
struct TarnwickReflection::TReflectedEnum<EFileFunctionsCorvaneDirectoryType>
{
    // A string that the compiler does not compare with the type in the template argument, so
    // renaming the enumeration means changing both.
    static constexpr const char* Name = "EFileFunctionsCorvaneDirectoryType";
    static constexpr FEnumeratorParam Entries[] = {
        TARNWICK_ENUMERATOR(EFileFunctionsCorvaneDirectoryType, E_gd),
        TARNWICK_ENUMERATOR(EFileFunctionsCorvaneDirectoryType, E_ad),
    };
};

template <>
struct TarnwickReflection::TReflectedEnum<EFileFunctionsCorvaneEncodingOptions>
{
    static constexpr const char* Name = "EFileFunctionsCorvaneEncodingOptions";
    // writeStringToFile casts these enumerators by number to the engine's
    // FFileHelper::EEncodingOptions. An entry added here therefore needs a counterpart of equal
    // value there, not just a new name.
    static constexpr FEnumeratorParam Entries[] = {
        TARNWICK_ENUMERATOR(EFileFunctionsCorvaneEncodingOptions, E_AutoDetect),
        TARNWICK_ENUMERATOR(EFileFunctionsCorvaneEncodingOptions, E_ForceAnsi),
        TARNWICK_ENUMERATOR(EFileFunctionsCorvaneEncodingOptions, E_ForceUnicode),
        TARNWICK_ENUMERATOR(EFileFunctionsCorvaneEncodingOptions, E_ForceUTF8),
        TARNWICK_ENUMERATOR(EFileFunctionsCorvaneEncodingOptions, E_ForceUTF8WithoutBOM),
    };
};

// Specializes the engine's StaticEnum template, so generic code that asks for the enumeration by
// type is led to enumGetter. The TReflectedEnum specialization has to stand above it, since a
// template must be specialized before its first use.
template <>
UEnum* StaticEnum<EFileFunctionsCorvaneDirectoryType>()
{
    return enumGetter<EFileFunctionsCorvaneDirectoryType>();
}
template <>
UEnum* StaticEnum<EFileFunctionsCorvaneEncodingOptions>()
{
    return enumGetter<EFileFunctionsCorvaneEncodingOptions>();
}

// ---- Parameter lists --------------------------------------------------------------------------------------------

namespace
{
// Both enumeration types are formed once here and shared by the lists below. They rely on the
// TReflectedEnum specializations above, so this block cannot move ahead of them.
constexpr FType DirectoryType = enumType<EFileFunctionsCorvaneDirectoryType>();
constexpr FType EncodingOption = enumType<EFileFunctionsCorvaneEncodingOptions>();
// Holds the address of StaticStruct<FDateTime> and does not call it. That keeps the value a
// compile-time constant and leaves the lookup of the struct for later.
constexpr FType DateTimeStruct{EType::Struct, nullptr, &StaticStruct<FDateTime>};
constexpr EPass Out = EPass::Out;

// A parameter list repeats the C++ signature in order, name and type, with Out on what the
// function writes. The lists have static storage, which the constexpr records below need in order
// to refer to them. This one serves eight functions, among them deleteDirectory, whose parameter
// is called filePath as well.
constexpr FParam FilePathParams[] = {{"directoryType", DirectoryType}, {"filePath", Str}};
// Differs from FilePathParams only in the name "path", which is what createDirectory and
// directoryExists call their second parameter. Merging the two lists would change a parameter name
// in the records.
constexpr FParam DirectoryPathParams[] = {{"directoryType", DirectoryType}, {"path", Str}};
// Shared by addBytesToFile and writeBytesToFile, whose signatures are the same. If one of them
// gains a parameter, it needs a list of its own.
constexpr FParam BytesToFileParams[] = {
    {"directoryType", DirectoryType}, {"filePath", Str}, {"bytes", ByteArray}, {"success", Bool, Out}};
constexpr FParam FileWithSuccessParams[] = {{"directoryType", DirectoryType}, {"filePath", Str}, {"success", Bool, Out}};
constexpr FParam Base64ToBytesParams[] = {
    {"directoryType", DirectoryType}, {"base64String", Str}, {"success", Bool, Out}};
// The out parameter comes first here, as in the C++ signature, while the opposite conversion below
// has it last.
constexpr FParam Base64ToStringParams[] = {{"string", Str, Out}, {"base64String", Str}};
constexpr FParam StringToBase64Params[] = {{"string", Str}, {"base64String", Str, Out}};
constexpr FParam BytesToBase64Params[] = {{"bytes", ByteArray}, {"base64String", Str, Out}};
constexpr FParam FileToBase64Params[] = {{"directoryType", DirectoryType},
                                         {"filePath", Str},
                                         {"success", Bool, Out},
                                         {"base64String", Str, Out},
                                         {"fileName", Str, Out}};
// The three out parameters stand in the middle, between filePath and fileType. Sorting inputs
// before outputs would no longer match getAllFilesFromDirectory.
constexpr FParam ListDirectoryParams[] = {
    {"directoryType", DirectoryType}, {"filePath", Str},    {"count", Int, Out},    {"files", StrArray, Out},
    {"filePaths", StrArray, Out},     {"fileType", Str},    {"listFiles", Bool},    {"listDirectories", Bool}};
constexpr FParam MD5Params[] = {
    {"directoryType", DirectoryType}, {"filePath", Str}, {"success", Bool, Out}, {"MD5", Str, Out}};
// Destination first, then source, as moveFile declares them. All four types come in like pairs, so
// a swap of the two sides would still compile and only the names would show it.
constexpr FParam MoveFileParams[] = {{"directoryTypeTo", DirectoryType},
                                     {"filePathTo", Str},
                                     {"directoryTypeFrom", DirectoryType},
                                     {"filePathFrom", Str}};
constexpr FParam ReadStringParams[] = {
    {"directoryType", DirectoryType}, {"filePath", Str}, {"success", Bool, Out}, {"data", Str, Out}};
constexpr FParam SetReadOnlyParams[] = {{"directoryType", DirectoryType}, {"filePath", Str}, {"bNewReadOnlyValue", Bool}};
constexpr FParam SetTimeStampParams[] = {
    {"directoryType", DirectoryType}, {"filePath", Str}, {"DateTime", DateTimeStruct}};
// data stands before filePath, unlike in ReadStringParams. Both are strings, so the compiler would
// not notice an exchange.
constexpr FParam WriteStringParams[] = {{"directoryType", DirectoryType},
                                        {"data", Str},
                                        {"filePath", Str},
                                        {"fileEncoding", EncodingOption},
                                        {"success", Bool, Out}};
} // namespace

// ---- The class --------------------------------------------------------------------------------------------------

template <>
struct TarnwickReflection::TReflected<UFileFunctionsCorvane>
{
    using C = UFileFunctionsCorvane;
    static constexpr const TCHAR* Name = TEXT("UFileFunctionsCorvane");
    // Exported, but without event properties it holds no instanced references.
    static constexpr EClassFlags Flags = CLASS_Native | CLASS_RequiredAPI;
    // Pairs a function name with a thunk made from the member function's address. A renamed member
    // fails to compile here, but the string beside it is not checked. The 25 names are the same as
    // in Functions below and in the same alphabetical order, which makes a missing entry easy to
    // spot; a new function needs a line in both tables.
    static constexpr FNameNativePtrPair Natives[] = {
        {"addBytesToFile", &nativeThunk<&C::addBytesToFile>},
        {"base64StringToBytes", &nativeThunk<&C::base64StringToBytes>},
        {"base64StringToString", &nativeThunk<&C::base64StringToString>},
        {"bytesToBase64String", &nativeThunk<&C::bytesToBase64String>},
        {"createDirectory", &nativeThunk<&C::createDirectory>},
        {"deleteDirectory", &nativeThunk<&C::deleteDirectory>},
        {"deleteFile", &nativeThunk<&C::deleteFile>},
        {"directoryExists", &nativeThunk<&C::directoryExists>},
        {"fileExists", &nativeThunk<&C::fileExists>},
        {"fileSize", &nativeThunk<&C::fileSize>},
        {"fileToBase64String", &nativeThunk<&C::fileToBase64String>},
        {"getAccessTimeStamp", &nativeThunk<&C::getAccessTimeStamp>},
        {"getAllFilesFromDirectory", &nativeThunk<&C::getAllFilesFromDirectory>},
        {"getFilenameOnDisk", &nativeThunk<&C::getFilenameOnDisk>},
        {"getMD5FromFile", &nativeThunk<&C::getMD5FromFile>},
        {"getTimeStamp", &nativeThunk<&C::getTimeStamp>},
        {"isReadOnly", &nativeThunk<&C::isReadOnly>},
        {"moveFile", &nativeThunk<&C::moveFile>},
        {"readBytesFromFile", &nativeThunk<&C::readBytesFromFile>},
        {"readStringFromFile", &nativeThunk<&C::readStringFromFile>},
        {"setReadOnly", &nativeThunk<&C::setReadOnly>},
        {"setTimeStamp", &nativeThunk<&C::setTimeStamp>},
        {"stringToBase64String", &nativeThunk<&C::stringToBase64String>},
        {"writeBytesToFile", &nativeThunk<&C::writeBytesToFile>},
        {"writeStringToFile", &nativeThunk<&C::writeStringToFile>},
    };
    // A record gives name, flags, parameter list and, unless the function returns void, the return
    // type. StaticWithOutParms marks the functions whose list has an Out entry, and
    // StaticWithDefaults the three that take or return an FDateTime. A changed signature can
    // therefore call for new flags as well as a new list: giving fileExists a success parameter,
    // for example, would move it from StaticFunction to StaticWithOutParms.
    static constexpr FFunction Functions[] = {
        {"addBytesToFile", StaticWithOutParms, BytesToFileParams},
        {"base64StringToBytes", StaticWithOutParms, Base64ToBytesParams, ByteArray},
        {"base64StringToString", StaticWithOutParms, Base64ToStringParams},
        {"bytesToBase64String", StaticWithOutParms, BytesToBase64Params},
        {"createDirectory", StaticFunction, DirectoryPathParams, Bool},
        {"deleteDirectory", StaticFunction, FilePathParams, Bool},
        {"deleteFile", StaticFunction, FilePathParams, Bool},
        {"directoryExists", StaticFunction, DirectoryPathParams, Bool},
        {"fileExists", StaticFunction, FilePathParams, Bool},
        {"fileSize", StaticFunction, FilePathParams, Int64},
        {"fileToBase64String", StaticWithOutParms, FileToBase64Params},
        {"getAccessTimeStamp", StaticWithDefaults, FilePathParams, DateTimeStruct},
        {"getAllFilesFromDirectory", StaticWithOutParms, ListDirectoryParams},
        {"getFilenameOnDisk", StaticFunction, FilePathParams, Str},
        {"getMD5FromFile", StaticWithOutParms, MD5Params},
        {"getTimeStamp", StaticWithDefaults, FilePathParams, DateTimeStruct},
        {"isReadOnly", StaticFunction, FilePathParams, Bool},
        {"moveFile", StaticFunction, MoveFileParams, Bool},
        {"readBytesFromFile", StaticWithOutParms, FileWithSuccessParams, ByteArray},
        {"readStringFromFile", StaticWithOutParms, ReadStringParams},
        {"setReadOnly", StaticFunction, SetReadOnlyParams, Bool},
        {"setTimeStamp", StaticWithDefaults, SetTimeStampParams},
        {"stringToBase64String", StaticWithOutParms, StringToBase64Params},
        {"writeBytesToFile", StaticWithOutParms, BytesToFileParams},
        {"writeStringToFile", StaticWithOutParms, WriteStringParams},
    };
    // Empty because the class has no event properties; the member is still spelled out beside the
    // other tables.
    static constexpr std::span<const FEvent> Events{};
};

UClass* UFileFunctionsCorvane::StaticClass() { return registeredClass<UFileFunctionsCorvane>(); }

// Explicit instantiation, which emits this function's code in this translation unit. It stands
// below the TReflected specialization because the tables must be complete when the template is
// instantiated.
template UClass* constructTarnwickClass<UFileFunctionsCorvane>();

// Passes on the two enumerations first and then the class whose parameter lists refer to them. An
// enumeration or class added above needs its own call here.
void TarnwickReflection::deferFileUtilityRecords()
{
    deferEnumRecord<EFileFunctionsCorvaneEncodingOptions>();
    deferEnumRecord<EFileFunctionsCorvaneDirectoryType>();
    deferClassRecords<UFileFunctionsCorvane>();
}
