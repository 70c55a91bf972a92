#pragma once
// Points the program's folder somewhere for one test.
#include "platform/program_folder.h"

#include <string>

namespace testsupport {

class ProgramFolderOverride {
public:
    explicit ProgramFolderOverride(const std::string& folder) { SetProgramFolder(folder); }
    ~ProgramFolderOverride() { SetProgramFolder({}); }
    ProgramFolderOverride(const ProgramFolderOverride&) = delete;
    ProgramFolderOverride& operator=(const ProgramFolderOverride&) = delete;
};

} // namespace testsupport
