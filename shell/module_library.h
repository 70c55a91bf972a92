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

// What the probe writes once the module has started and described itself;
// nothing else counts as the module's consent to load.
inline constexpr char kOdpowiedzProby[] = "GEVRA_PROBE_OK";

struct TWynikProby {
    bool Udana = false;
    // Why the module was refused, for the log.
    std::string Przyczyna;
};

// Runs `probnik` on the module at `sciezka`, handing it the global
// parameters. Only the probe's answer kOdpowiedzProby and exit code 0
// within `limit` accept the module: a module that ends the probe's process
// itself (exit(0) included) is refused.
TWynikProby SprawdzModul(const std::string& probnik, const std::string& sciezka,
                         const std::vector<std::pair<std::string, std::string>>& parametry,
                         std::chrono::milliseconds limit);
