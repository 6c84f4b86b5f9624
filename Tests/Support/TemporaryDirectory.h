#pragma once

#include "CoreMinimal.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A fresh directory under the system's temporary directory, removed with everything in it at the end.
class FTemporaryDirectory
{
public:
    FTemporaryDirectory()
    {
        std::string Template = (std::filesystem::temp_directory_path() / "corvane-XXXXXX").string();
        Root = ::mkdtemp(Template.data()) ? Template : std::string();
    }
    ~FTemporaryDirectory()
    {
        std::error_code Ignored;
        // Read-only entries are still removable by their directory's owner.
        std::filesystem::remove_all(Root, Ignored);
    }
    FTemporaryDirectory(const FTemporaryDirectory&) = delete;
    FTemporaryDirectory& operator=(const FTemporaryDirectory&) = delete;

    // The directory without a trailing "/".
    const std::string& path() const { return Root; }
    std::string path(const std::string& Relative) const { return Root + "/" + Relative; }
    FString text(const std::string& Relative = std::string()) const
    {
        return FString(Relative.empty() ? Root : path(Relative));
    }

    void write(const std::string& Relative, const std::string& Bytes) const
    {
        const std::filesystem::path File = path(Relative);
        std::filesystem::create_directories(File.parent_path());
        std::ofstream(File, std::ios::binary | std::ios::trunc) << Bytes;
    }
    std::string read(const std::string& Relative) const
    {
        std::ifstream In(path(Relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& Relative) const { return std::filesystem::exists(path(Relative)); }

private:
    std::string Root;
};
