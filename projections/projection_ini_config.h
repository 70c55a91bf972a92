#pragma once
// A layer configuration as the projection readers and writers see it: their
// keys go to the current section of the layer's TGIS_Ini, through the same
// value converters as every other key of the file.
#include "projections/projection_config.h"

class TGIS_Ini;

class TGIS_ProjectionIniConfig : public TGIS_ProjectionConfig {
public:
    explicit TGIS_ProjectionIniConfig(TGIS_Ini& ini) : ini_(ini) {}

    std::string ReadString(const std::string& key, const std::string& defaultValue) override;
    double ReadFloat(const std::string& key, double defaultValue) override;
    int ReadInteger(const std::string& key, int defaultValue) override;
    void WriteString(const std::string& key, const std::string& value) override;
    void WriteFloat(const std::string& key, double value) override;
    void WriteInteger(const std::string& key, int value) override;

private:
    TGIS_Ini& ini_;
};
