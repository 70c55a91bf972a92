#pragma once
// Path and file routines of the program: paths relative to its folder,
// free file names, folders made on demand, file dates and versions.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Trims the folder and ends it with a separator unless it is empty.
void DodajSeparatorSciezki(std::string& folder);
// The path relative to the program's folder when it lies inside it (the
// folder compared without regard to case and followed by a separator),
// written with '/'; else the path unchanged. A path that names a file of
// this system keeps its names exactly, and stays absolute when the
// program-folder rule would not read the relative text back as that file
// (a name holding '\' or beginning "C:").
std::string SciezkaWzgledna(const std::string& sciezka);
// The same against the given folder (nothing is relative to no folder).
std::string SciezkaWzgledemFolderu(const std::string& sciezka, std::string folder);
// The absolute path as seen from the absolute folder, with ".." steps where
// it lies beside or above it, written with '/', so that the two moved
// together still find each other. It always begins "./" or "../", which the
// program-folder rule never takes (JestWzglednaRaportu). Names of an
// existing path are kept exactly. Unchanged when either is not absolute or
// when both exist on different file systems (another disk is not moved
// with the folder).
std::string SciezkaWzglednaZKrokami(const std::string& sciezka, const std::string& folder);
// As SciezkaWzglednaZKrokami for a map that lies below the folder, beside
// it (under its parent) or directly in a folder above it; any other path
// unchanged: a map far from the report is not expected to move with it.
std::string SciezkaWzglednaObok(const std::string& sciezka, const std::string& folder);
// True for a path written relative to a report's folder ("./", "../").
bool JestWzglednaRaportu(std::string_view sciezka);
// Absolute paths (POSIX ones and the Windows forms stored in files: a drive
// path, "\\" UNC, "\\?\") stay as they are; anything else goes under the
// program's folder. Open the result with PathOpenStored.
std::string SciezkaBezwzgledna(const std::string& sciezka);
// As SciezkaBezwzgledna; a relative path that names nothing under the
// program's folder is read against `folder` (the folder of the file that
// stores it) next, so that a report keeps its maps beside it wherever the
// program is. The program's folder stays the answer when neither holds it.
// A path that starts with "./" or "../" was written from the file's folder
// (SciezkaWzglednaZKrokami): it is read against that folder alone, its
// names exactly as written. The folder is taken as it stands (a blank at
// its end is part of its name).
std::string SciezkaBezwzglednaWzgledem(const std::string& sciezka, const std::string& folder);
// The folder (the program's when empty) plus the name when no such file
// exists, else the first free name1.ext, name2.ext, ...
std::string UnikalnaNazwaPliku(const std::string& nazwa, const std::string& folder);
// The folder a save or open dialog starts in: the folder last used for that
// kind of file while it exists, else the folder of the report (the one
// given, else the current one), else the user's documents folder; never the
// program's own folder, which may be read-only.
std::string FolderStartowyDialogu(const std::string& zapamietany, const std::string& plikRaportu = {});
// Tells FolderStartowyDialogu the current report's file (the shell sets it
// while its window lives; empty for none).
void UstawPlikAktualnegoRaportu(std::function<std::string()> plik);
// The information box that names the files a command wrote at the user's
// request, one a line.
void PokazZapisanePliki(const std::vector<std::string>& pliki);
// Why the system refused a file (its errno), in words.
std::string PrzyczynaSystemowa(int blad);
// The message of a file that could not be written: the file, then why (the
// system's text, left out when empty).
std::string KomunikatBleduZapisu(const std::string& sciezka, const std::string& przyczyna);
// The folder of the path exists, or is created (after asking when `pytaj`).
bool SprawdzFolderPliku(const std::string& sciezka, bool pytaj);
// "yyyy-mm-dd hh:nn:ss" of the file's last change; raises EConvertError for
// a missing file.
std::string DataModyfikacjiPliku(const std::string& sciezka);
// Linux files carry no version resource: the program's own file answers the
// build's version as four numbers, any other "?".
std::string PobierzWersjePliku(const std::string& sciezka);
std::string PobierzWersjeModulu(const std::string& nazwa);
// The Windows version number of the original: never readable here.
inline int WersjaSystemu() { return 0; }
