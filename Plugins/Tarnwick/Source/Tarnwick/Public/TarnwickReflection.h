#pragma once

#include "FileFunctionsCorvane.h"
#include "TarnwickTypes.h"
#include "UObject/ReflectionRegistry.h"

// The package "/Script/Tarnwick": built, with its event signatures, on the first call; later calls return it.
UPackage* constructTarnwickPackage();

// The class builder of each class of the package: builds the class from its record on the first call.
template <typename TClass>
UClass* constructTarnwickClass();

// The typed getters of the package's enumerations and of the job structure "FTPJobDataStruct".
template <>
UEnum* StaticEnum<ESocketPlatformFTP>();
template <>
UEnum* StaticEnum<EFTP_ClientParseDirectoryType>();
template <>
UEnum* StaticEnum<EFTP_ClientDirectoryType>();
template <>
UEnum* StaticEnum<EFTP_CommandType>();
template <>
UEnum* StaticEnum<EFTP_DataMode>();
template <>
UEnum* StaticEnum<EFTP_IPType>();
template <>
UScriptStruct* StaticStruct<FFTPJobDataStruct>();

// The typed getters of the file utility class's enumerations.
template <>
UEnum* StaticEnum<EFileFunctionsCorvaneDirectoryType>();
template <>
UEnum* StaticEnum<EFileFunctionsCorvaneEncodingOptions>();
