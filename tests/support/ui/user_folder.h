#pragma once
// A folder of the user's own (their templates, their modules) for one test.
// The user's data folder outlives a test's temporary folders, so what a
// test puts there goes again with the guard.
#include <filesystem>
#include <system_error>

namespace uitest {

class FolderUzytkownika {
public:
    explicit FolderUzytkownika(std::filesystem::path folder) : folder_(std::move(folder))
    {
        std::filesystem::create_directories(folder_);
    }
    ~FolderUzytkownika()
    {
        std::error_code blad;
        std::filesystem::remove_all(folder_, blad);
    }
    FolderUzytkownika(const FolderUzytkownika&) = delete;
    FolderUzytkownika& operator=(const FolderUzytkownika&) = delete;

    const std::filesystem::path& Sciezka() const { return folder_; }

private:
    std::filesystem::path folder_;
};

} // namespace uitest
