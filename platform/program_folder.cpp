/*
 * Finds the folder the program takes its own files from: an override wins, else the parent of the
 * running executable's path is worked out anew on each call.
 */
#include "platform/program_folder.h"

#include <filesystem>

namespace {

// A static inside a function is built on first use, so start-up code elsewhere may call this
// early.
std::string& OverriddenFolder()
{
    static std::string folder;
    return folder;
}

} // namespace

std::string ProgramPath()
{
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::string ProgramFolder()
{
    if (!OverriddenFolder().empty())
        return OverriddenFolder();
    std::string folder = std::filesystem::path(ProgramPath()).parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

void SetProgramFolder(const std::string& folder)
{
    OverriddenFolder() = folder;
    if (!folder.empty() && folder.back() != '/')
        OverriddenFolder() += '/';
}
