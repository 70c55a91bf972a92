// A text file of 10^6 rows (";" separated, a header, an id, a name and
// three numbers A, B, C) as a report layer, against SQLite on the same rows:
//  (load)    the layer loaded as the report loads it on opening (Zaladuj,
//            the numbers typed, UtworzObiekty), against `sqlite3 .import` of
//            the same file into memory; targets: at most 2 times its
//            processor time, and a peak memory of at most 4 times the file's
//            size;
//  (formula) a formula field "A*B/C" computed for every record
//            (WyznaczPole), against SQLite's UPDATE t SET f = a*b/c on the
//            same rows in memory; target: at most 2 times its processor
//            time. The plain walk by name (WyznaczPoleWprost) is timed
//            beside it.
// Every load runs in a process of its own (this program again, argument
// "load"), so that its peak is its own; sqlite3 runs as its own process,
// measured alike (wait4). Rounds alternate the sides and print the load.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/csv_layer.h"
#include "bench/topology_clock.h"
#include "model/report/derived_fields.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/file_data_source.h"

namespace {

constexpr int kRecords = 1'000'000;

double A(int i) { return 1 + (i * 37) % 1000 / 10.0; }
double B(int i) { return 0.5 + (i * 91) % 777 / 4.0; }
double C(int i) { return 1 + (i * 13) % 499; }

void WriteFile(const std::string& path)
{
    std::ofstream out(path);
    out << "Id;Nazwa;A;B;C\n";
    char line[128];
    for (int i = 0; i < kRecords; ++i) {
        const int n = std::snprintf(line, sizeof line, "%d;obiekt %d;%.1f;%.2f;%.0f\n", i, i % 5000, A(i), B(i), C(i));
        out.write(line, n);
    }
}

struct Layer {
    TRaportCollectionItem report;
    TWarstwaCollectionItem* layer = nullptr;

    explicit Layer(const std::string& path)
    {
        layer = bench::AddTextLayer(report, "Tekst", path, {"A", "B", "C"});
        layer->UtworzObiekty();
    }
    int Records() const { return layer->GetZrodloDanych()->LiczbaRekordow; }
};

struct Child {
    double cpu = 0;
    long peakKB = 0;
    std::string out;
};

// Runs the command's process to its end: its processor time and peak
// resident memory, and what it wrote to its output.
Child Run(const std::vector<std::string>& args)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        close(pipeFd[0]);
        close(pipeFd[1]);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFd[1]);
    Child c;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;)
        c.out.append(buf, static_cast<std::size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("  (failed: %s)\n", args[0].c_str());
    c.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    c.peakKB = usage.ru_maxrss;
    return c;
}

long ResidentKB()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The child: one load; prints its processor time, the records and the
// resident memory before it.
int LoadOnce(const std::string& path)
{
    const long before = ResidentKB();
    const double start = bench::CpuNow();
    Layer l(path);
    const double cpu = bench::CpuNow() - start;
    std::printf("%.6f %d %ld\n", cpu, l.Records(), before);
    return 0;
}

double SqliteUpdate(sqlite3* db)
{
    sqlite3_exec(db, "UPDATE t SET f = NULL", nullptr, nullptr, nullptr);
    const double start = bench::CpuNow();
    sqlite3_exec(db, "UPDATE t SET f = a*b/c", nullptr, nullptr, nullptr);
    return bench::CpuNow() - start;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 3 && std::strcmp(argv[1], "load") == 0)
        return LoadOnce(argv[2]);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "gevra_bench_text_layer";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "wiersze.csv").string();
    WriteFile(path);
    const double fileMB = double(std::filesystem::file_size(path)) / 1048576.0;
    std::printf("file: %d rows, %.1f MB\n", kRecords, fileMB);

    // (load)
    double ours = 1e9, theirs = 1e9;
    long oursKB = 0, theirsKB = 0, oursBaseKB = 0;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            if ((k + r) % 2 == 0) {
                const Child c = Run({self, "load", path});
                double cpu = 0;
                int records = 0;
                long baseKB = 0;
                std::sscanf(c.out.c_str(), "%lf %d %ld", &cpu, &records, &baseKB);
                ours = std::min(ours, cpu);
                oursKB = std::max(oursKB, c.peakKB);
                oursBaseKB = baseKB;
                std::printf("round %d  layer load      %.3f s cpu, peak %ld KB (%ld KB before the load), %d records, "
                            "load %s\n",
                            r + 1, cpu, c.peakKB, baseKB, records, bench::LoadAverage().c_str());
            } else {
                const Child c = Run({"sqlite3", ":memory:", "-cmd", ".mode csv", "-cmd", ".separator ;",
                                     ".import " + path + " t", "SELECT count(*) FROM t;"});
                theirs = std::min(theirs, c.cpu);
                theirsKB = std::max(theirsKB, c.peakKB);
                std::printf("round %d  sqlite3 .import %.3f s cpu, peak %ld KB, %s rows, load %s\n", r + 1, c.cpu,
                            c.peakKB, c.out.substr(0, c.out.find('\n')).c_str(), bench::LoadAverage().c_str());
            }
        }
    }
    const double grownMB = double(oursKB - oursBaseKB) / 1024.0;
    std::printf("load: layer %.3f s, sqlite3 .import %.3f s, ratio %.2f (target <= 2), processor time\n", ours, theirs,
                ours / theirs);
    std::printf("load: peak %.1f MB (%.1f MB beyond the process before the load) = %.2f times the file's %.1f MB "
                "(target <= 4); sqlite3 peak %.1f MB\n",
                double(oursKB) / 1024.0, grownMB, grownMB / fileMB, fileMB, double(theirsKB) / 1024.0);

    // (formula)
    Layer l(path);
    auto* field = static_cast<TPoleKalkulowalneCollectionItem*>(
        l.layer->GetZrodloDanych()->GetPola()->AddItem(TPoleKalkulowalneCollectionItem::StaticClassInfo()));
    field->SetNazwa("F");
    field->SetTypGIS(gisFieldTypeFloat);
    field->GetFormula()->SetText("A*B/C");
    field->KolejnoscWyznaczania = l.layer->GetZrodloDanych()->GetPola()->Count();
    l.layer->GetZrodloDanych()->SynchronizujPolaWarstwy();

    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE t (id INTEGER, nazwa TEXT, a REAL, b REAL, c REAL, f REAL); BEGIN", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?, NULL)", -1, &insert, nullptr);
    for (int i = 0; i < kRecords; ++i) {
        const std::string name = "obiekt " + std::to_string(i % 5000);
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, A(i));
        sqlite3_bind_double(insert, 4, B(i));
        sqlite3_bind_double(insert, 5, C(i));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    // The plain walk that reads and writes the field by name runs beside
    // it, for its figure.
    double formula = 1e9, update = 1e9, byName = 1e9;
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 3; ++k) {
            const int side = (k + r) % 3;
            double t = 0;
            if (side == 0) {
                const double start = bench::CpuNow();
                l.layer->WyznaczPole("F");
                t = bench::CpuNow() - start;
                formula = std::min(formula, t);
            } else if (side == 1) {
                t = SqliteUpdate(db);
                update = std::min(update, t);
            } else {
                const double start = bench::CpuNow();
                l.layer->WyznaczPoleWprost("F");
                t = bench::CpuNow() - start;
                byName = std::min(byName, t);
            }
            const char* names[] = {"formula field", "sqlite UPDATE", "field by name"};
            std::printf("round %d  %-16s %.3f s cpu, load %s\n", r + 1, names[side], t, bench::LoadAverage().c_str());
        }
    }
    // The same values on both sides, and from both walks: every 1000th
    // record and a few more compared.
    std::vector<int> sample = {1, 4999, kRecords - 1};
    for (int i = 0; i < kRecords; i += 1000)
        sample.push_back(i);
    const auto values = [&] {
        std::vector<Variant> out(sample.size());
        for (size_t k = 0; k < sample.size(); ++k)
            l.layer->GetZrodloDanych()->PobierzWartosc("F", sample[k] + 2, out[k]);
        return out;
    };
    l.layer->WyznaczPoleWprost("F");
    const std::vector<Variant> plain = values();
    l.layer->WyznaczPole("F");
    const std::vector<Variant> fast = values();
    int differ = 0;
    for (size_t k = 0; k < sample.size(); ++k) {
        const int i = sample[k];
        const double expected = A(i) * B(i) / C(i);
        const Variant& v = fast[k];
        if (v.IsNull() || std::fabs(v.AsDouble() - expected) > 1e-9 * std::fabs(expected) || plain[k].IsNull() ||
            plain[k].AsDouble() != v.AsDouble())
            ++differ;
    }
    std::printf("formula: WyznaczPole %.3f s, sqlite UPDATE %.3f s, ratio %.2f (target <= 2), processor time; %s\n",
                formula, update, formula / update, differ ? "VALUES DIFFER" : "values agree");
    std::printf("formula: the plain walk by name (WyznaczPoleWprost) %.3f s, ratio %.2f\n", byName, byName / update);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
    return differ ? 1 : 0;
}
