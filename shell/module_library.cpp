/*
 * Wraps dlopen for one library at a time and runs a probe program over a module under a time
 * limit. The trial writes its parameters to an in-memory file that becomes the child's descriptor
 * 0, then collects the child's report from a pipe on descriptor 3. One deadline covers both
 * reading the report and waiting for the exit. The verdict combines the report with the exit
 * status, and a child that is still running at the deadline is killed and reaped.
 */
#include "shell/module_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

bool TBibliotekaModulu::Otworz(const std::string& sciezka)
{
    Zamknij();
    // Clears any error left by an earlier call, so that the text read below belongs to this
    // dlopen.
    dlerror();
    uchwyt_ = dlopen(sciezka.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!uchwyt_) {
        const char* tekst = dlerror();
        blad_ = tekst ? tekst : "dlopen";
        return false;
    }
    blad_.clear();
    return true;
}

void TBibliotekaModulu::Zamknij()
{
    if (uchwyt_)
        dlclose(uchwyt_);
    // Clearing the handle makes a second call harmless, which matters because the destructor and
    // Otworz call this too. Addresses obtained from Funkcja must not be used after the close.
    uchwyt_ = nullptr;
}

void* TBibliotekaModulu::Funkcja(const char* nazwa) const { return uchwyt_ ? dlsym(uchwyt_, nazwa) : nullptr; }

namespace {

// A descriptor closed when it goes out of scope.
struct Deskryptor {
    int fd = -1;
    ~Deskryptor() { Zamknij(); }
    void Zamknij()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

// Loops because write may take only part of the data or be interrupted by a signal. Empty data
// succeeds without a write.
bool ZapiszWszystko(int fd, const std::string& dane)
{
    size_t zapisane = 0;
    while (zapisane < dane.size()) {
        const ssize_t n = write(fd, dane.data() + zapisane, dane.size() - zapisane);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        zapisane += static_cast<size_t>(n);
    }
    return true;
}

std::string Errno(const char* co) { return std::string(co) + ": " + std::strerror(errno); }

} // namespace

TWynikProby SprawdzModul(const std::string& probnik, const std::string& sciezka,
                         const std::vector<std::pair<std::string, std::string>>& parametry,
                         std::chrono::milliseconds limit)
{
    // The parameters go in as a file, so that the probe reads them when it
    // likes and the program never waits on it.
    Deskryptor wejscie{memfd_create("gevra-parametry", MFD_CLOEXEC)};
    if (wejscie.fd < 0)
        return {false, Errno("memfd_create")};
    std::string dane;
    // Both lengths, in bytes, precede the texts, so names and values may hold spaces or line
    // breaks. Name "Tryb" with value "abc" becomes "4 3", a newline, then "Trybabc".
    for (const auto& [nazwa, wartosc] : parametry)
        dane += std::to_string(nazwa.size()) + " " + std::to_string(wartosc.size()) + "\n" + nazwa + wartosc;
    // The child's copy of the descriptor shares this file offset; without the rewind it would
    // start reading at the end.
    if (!ZapiszWszystko(wejscie.fd, dane) || lseek(wejscie.fd, 0, SEEK_SET) != 0)
        return {false, Errno("parametry")};
    int rura[2];
    if (pipe2(rura, O_CLOEXEC) != 0)
        return {false, Errno("pipe")};
    Deskryptor odczyt{rura[0]};
    Deskryptor zapis{rura[1]};

    posix_spawn_file_actions_t akcje;
    posix_spawn_file_actions_init(&akcje);
    // The copies made by dup2 do not carry the close-on-exec flag, so the child keeps descriptors
    // 0 and 3 while the originals close.
    posix_spawn_file_actions_adddup2(&akcje, wejscie.fd, 0);
    posix_spawn_file_actions_adddup2(&akcje, zapis.fd, 3);
    std::string program = probnik;
    std::string modul = sciezka;
    char* argv[] = {program.data(), modul.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, hence strerror(blad) below
    // and not Errno.
    const int blad = posix_spawn(&pid, program.c_str(), &akcje, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&akcje);
    if (blad != 0)
        return {false, "nie można uruchomić " + probnik + ": " + std::strerror(blad)};
    // The parent must drop its own write end, or read would never report the end of the pipe after
    // the child exits.
    zapis.Zamknij();
    wejscie.Zamknij();

    const auto koniec = std::chrono::steady_clock::now() + limit;
    const auto zostalo = [&koniec] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(koniec - std::chrono::steady_clock::now());
        // Clamped at 0 because a negative timeout would make poll wait without limit.
        return ms.count() > 0 ? static_cast<int>(ms.count()) : 0;
    };
    std::string raport;
    bool czas = true;
    for (;;) {
        pollfd p{odczyt.fd, POLLIN, 0};
        const int n = poll(&p, 1, zostalo());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Only a timeout clears czas, which skips the wait below and leads straight to the
            // kill.
            czas = n == 0 ? false : czas;
            break;
        }
        char bufor[512];
        const ssize_t r = read(odczyt.fd, bufor, sizeof bufor);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        // Reading goes on past the cap so that a talkative child does not block on a full pipe.
        // The size is tested before appending, so the report can reach 4095 + 512 = 4607 bytes.
        if (raport.size() < 4096)
            raport.append(bufor, static_cast<size_t>(r));
    }
    int stan = 0;
    pid_t zakonczony = 0;
    // The end of the pipe does not prove that the process has ended, so its exit is polled for the
    // rest of the same deadline.
    while (czas) {
        zakonczony = waitpid(pid, &stan, WNOHANG);
        if (zakonczony != 0 || zostalo() == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (zakonczony <= 0) {
        kill(pid, SIGKILL);
        // Reaps the killed child, so that no zombie is left behind.
        waitpid(pid, &stan, 0);
        return {false, "brak odpowiedzi w ciągu " + std::to_string(limit.count()) + " ms"};
    }
    while (!raport.empty() && (raport.back() == '\n' || raport.back() == '\r'))
        raport.pop_back();
    if (WIFSIGNALED(stan))
        return {false, "sygnał " + std::to_string(WTERMSIG(stan)) + " (" + strsignal(WTERMSIG(stan)) + ")"};
    if (WIFEXITED(stan) && WEXITSTATUS(stan) == 0) {
        if (raport == kOdpowiedzProby)
            return {true, {}};
        // The module ended the process before the probe could answer.
        return {false, "moduł zakończył proces podczas InicjujModul (kod wyjścia 0)"};
    }
    // An exit with a nonzero code gets here. The child's own report is preferred as the reason;
    // with an empty report and code 3 the reason is "kod wyjścia 3".
    const int kod = WIFEXITED(stan) ? WEXITSTATUS(stan) : -1;
    return {false, raport.empty() ? "kod wyjścia " + std::to_string(kod) : raport};
}
