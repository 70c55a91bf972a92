#pragma once
// The 200 MB CSV file of the text-source benchmarks: ";" separator, 10
// columns, quoted texts with separators inside, CR LF, CP1250 Polish
// letters; written, synced, dropped from the page cache and read once, as a
// file read from disk sits in the cache.
#include "platform/codec.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

constexpr int64_t kTargetBytes = 200LL * 1024 * 1024;

// The count is unsigned: GCC adds a signed one in a single chain of vector
// additions, which made (a) 60 % slower and flattered (b)/(a).
inline size_t CountLineFeeds(const std::string& path)
{
    std::vector<char> block(1 << 20);
    size_t feeds = 0;
    const int fd = ::open(path.c_str(), O_RDONLY);
    for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;)
        for (ssize_t i = 0; i < n; ++i)
            feeds += block[size_t(i)] == '\n';
    ::close(fd);
    return feeds;
}

inline void GenerateTextFile(const std::string& path)
{
    const std::vector<std::string> names = {
        EncodeCodePage("\"Łódź; Bałuty\"", kCodePageSystem), EncodeCodePage("\"Kraków; Nowa Huta\"", kCodePageSystem),
        EncodeCodePage("Gdańsk", kCodePageSystem), EncodeCodePage("\"Zażółć; gęślą; jaźń\"", kCodePageSystem)};
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string chunk = "Id;Nazwa;Ludnosc;Powierzchnia;Opis;Kod;Rok;Gestosc;Uwagi;Flaga\r\n";
    int64_t written = 0;
    const auto flush = [&] {
        for (size_t done = 0; done < chunk.size();)
            done += size_t(std::max<ssize_t>(::write(fd, chunk.data() + done, chunk.size() - done), 1));
        written += int64_t(chunk.size());
        chunk.clear();
    };
    for (int64_t i = 0; written + int64_t(chunk.size()) < kTargetBytes; ++i) {
        chunk += std::to_string(i) + ";" + names[size_t(i % 4)] + ";" + std::to_string(i * 37 % 1000000) + ";" +
                 std::to_string(double(i % 9973) / 7.0) + ";" + names[size_t((i / 4) % 4)] + ";PL-" +
                 std::to_string(i % 100) + ";" + std::to_string(1990 + i % 35) + ";" + std::to_string(i % 5000) +
                 ".5;;" + (i % 2 ? "T" : "N") + "\r\n";
        if (chunk.size() >= (1 << 20))
            flush();
    }
    flush();
    // Out of the cache and in again, as from disk.
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    CountLineFeeds(path);
}
