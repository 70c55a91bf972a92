#pragma once
// An in-memory configuration section for the projection key readers and
// writers: keys keep the order of their first write, floats go through text
// as the layer configuration writes them.
#include <string>
#include <utility>
#include <vector>

#include "projections/projection_config.h"

class MemoryConfig : public TGIS_ProjectionConfig {
public:
    std::string ReadString(const std::string& key, const std::string& defaultValue) override;
    double ReadFloat(const std::string& key, double defaultValue) override;
    int ReadInteger(const std::string& key, int defaultValue) override;
    void WriteString(const std::string& key, const std::string& value) override;
    void WriteFloat(const std::string& key, double value) override;
    void WriteInteger(const std::string& key, int value) override;

    // Sets a raw text, as a hand-edited file would hold it.
    void Set(const std::string& key, const std::string& text) { WriteString(key, text); }
    bool Has(const std::string& key) const;
    std::string Text(const std::string& key) const;
    std::vector<std::string> Keys() const;

    std::vector<std::pair<std::string, std::string>> entries;
};
