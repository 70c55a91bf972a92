#pragma once
// The user's folders. The program's own folder may be read-only for its
// users, so everything the program writes goes here instead: the log and
// the user's own templates and modules under the application's data
// location, passing files in a private temporary folder of the run.
#include <string>

// The application's data folder, made on first use, with a trailing '/';
// empty when the system has none or it cannot be made.
std::string UserDataFolder();
// A folder of this run alone under the system's temporary location (mode
// 0700), made on first use and removed with everything in it when the
// process ends normally; with a trailing '/'. Raises Exception when it
// cannot be made.
std::string UserTempFolder();
// The user's documents folder, else the home folder, with a trailing '/'.
std::string DocumentsFolder();
// The per-user folder that adds to a folder of the program's read-only
// data ("Szablony", "Wtyczki"), with a trailing '/'; empty without a data
// folder. It is not made here: a user creates it to add files.
std::string UserAddOnFolder(const std::string& name);
