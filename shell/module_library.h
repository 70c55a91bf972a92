#pragma once
// A plug-in module's library and its trial run. The library is opened with
// RTLD_NOW | RTLD_LOCAL, so that an unresolved symbol fails the load rather
// than a later call, and closed when the object goes. The trial run starts
// the probe program on the module in a process of its own, so that a module
// that crashes, hangs or throws while it starts costs the program nothing.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

class TBibliotekaModulu {
public:
    TBibliotekaModulu() = default;
    ~TBibliotekaModulu() { Zamknij(); }
    TBibliotekaModulu(const TBibliotekaModulu&) = delete;
    TBibliotekaModulu& operator=(const TBibliotekaModulu&) = delete;

    // False with Blad() set when the library does not load.
    bool Otworz(const std::string& sciezka);
    void Zamknij();
    bool Otwarta() const { return uchwyt_ != nullptr; }
    // Null when the library has no such export.
    void* Funkcja(const char* nazwa) const;
    const std::string& Blad() const { return blad_; }
    // A number that names the library while it is open.
    std::uintptr_t Uchwyt() const { return reinterpret_cast<std::uintptr_t>(uchwyt_); }

private:
    void* uchwyt_ = nullptr;
    std::string blad_;
};

struct TWynikProby {
    bool Udana = false;
    // Why the module was refused, for the log.
    std::string Przyczyna;
};

// Runs `probnik` on the module at `sciezka`, handing it the global
// parameters. Any end but exit code 0 within `limit` refuses the module.
TWynikProby SprawdzModul(const std::string& probnik, const std::string& sciezka,
                         const std::vector<std::pair<std::string, std::string>>& parametry,
                         std::chrono::milliseconds limit);
