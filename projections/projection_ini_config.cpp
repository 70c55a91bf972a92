/*
 * Passes each projection setting straight through to the wrapped TGIS_Ini, with key, value and
 * default unchanged. Nothing is cached here, and the ini object is held by reference, so it must
 * outlive the adapter and already stand at the right section.
 */
#include "projections/projection_ini_config.h"

#include "kernel/gis_ini.h"

std::string TGIS_ProjectionIniConfig::ReadString(const std::string& key, const std::string& defaultValue)
{
    return ini_.ReadString(key, defaultValue);
}

double TGIS_ProjectionIniConfig::ReadFloat(const std::string& key, double defaultValue)
{
    return ini_.ReadFloat(key, defaultValue);
}

int TGIS_ProjectionIniConfig::ReadInteger(const std::string& key, int defaultValue)
{
    return ini_.ReadInteger(key, defaultValue);
}

void TGIS_ProjectionIniConfig::WriteString(const std::string& key, const std::string& value)
{
    ini_.WriteString(key, value);
}

void TGIS_ProjectionIniConfig::WriteFloat(const std::string& key, double value) { ini_.WriteFloat(key, value); }

void TGIS_ProjectionIniConfig::WriteInteger(const std::string& key, int value) { ini_.WriteInteger(key, value); }
