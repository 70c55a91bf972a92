#pragma once
// Passwords and other secret parameters typed in while the program runs. The
// list lives in memory only: nothing writes it to disk or to the log.
#include <string>
#include <utility>
#include <vector>

class TGIS_PasswordList {
public:
    TGIS_PasswordList() = default;
    ~TGIS_PasswordList();
    TGIS_PasswordList(const TGIS_PasswordList&) = delete;
    TGIS_PasswordList& operator=(const TGIS_PasswordList&) = delete;

    // Stored under the upper-cased "name.key"; an empty value is ignored, so
    // an earlier value stays.
    void SetPassword(const std::string& name, const std::string& key, const std::string& value);
    // The stored value, or empty.
    std::string GetPassword(const std::string& name, const std::string& key) const;
    // Copies every entry of the other list, replacing existing names;
    // nullptr is ignored.
    void Merge(const TGIS_PasswordList* other);
    void Clear();
    std::size_t Count() const { return entries_.size(); }

private:
    void Store(const std::string& name, const std::string& value);
    std::vector<std::pair<std::string, std::string>> entries_;
};

// The program-wide list of passwords given at run time.
TGIS_PasswordList& GisPasswordList();
