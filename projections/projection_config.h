#pragma once
// The typed key access that the datum, ellipsoid and projection readers and
// writers need of a layer configuration. The layer configuration class
// implements it over the current section of its file; tests use an in-memory
// one. Reads follow the "nil" convention: a missing or unreadable key gives
// the default the caller passes.
#include <string>

class TGIS_ProjectionConfig {
public:
    virtual ~TGIS_ProjectionConfig() = default;

    virtual std::string ReadString(const std::string& key, const std::string& defaultValue) = 0;
    // Accepts "." or "," as the decimal separator.
    virtual double ReadFloat(const std::string& key, double defaultValue) = 0;
    virtual int ReadInteger(const std::string& key, int defaultValue) = 0;

    virtual void WriteString(const std::string& key, const std::string& value) = 0;
    // Always writes "." as the decimal separator.
    virtual void WriteFloat(const std::string& key, double value) = 0;
    virtual void WriteInteger(const std::string& key, int value) = 0;
};
