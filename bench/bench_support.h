// bench_support.h: what every benchmark program shares: the thread counts to
// measure at, the host pool started with a given count, and ratio lines
// printed after the run.
//
// Thread counts: `--threads=1,2,4` on the command line, else the environment
// variable QUARLIN_BENCH_THREADS (same form), else the program's default
// list. 0 stands for every core. A benchmark registered through
// QUARLIN_THREADED_BENCHMARK runs once per count, named <name>/threads:<n>,
// with the host pool (MThreadPool) running on n worker threads.
//
// Ratios: bench::ratio(label, numerator, denominator) names two benchmark
// runs (full names as printed) and an optional factor; after the run the
// program prints
// "ratio <label>: <x>" from their real times (the medians with
// --benchmark_repetitions), or "n/a" when either did not run. The report
// itself is Google Benchmark's, in the format its flags ask for; the ratio
// lines follow the console table on standard output, or go to standard error
// when the report is JSON or CSV (bench::notes()).
//
// Usage:
//   void BM_Work(benchmark::State& state, int threads) { ... }
//   QUARLIN_THREADED_BENCHMARK(BM_Work, [](benchmark::internal::Benchmark* b) { b->Arg(10); });
//   void declareRatios(const std::vector<int>& threads) { bench::ratio(...); }
//   QUARLIN_BENCH_MAIN(declareRatios, 1, 0)   // default thread counts 1 and all
#pragma once

#include <maya/MThreadPool.h>

#include "testing/host_testing.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

// "1,2,4" -> {1, 2, 4}; empty or malformed entries are skipped.
inline std::vector<int> parseThreads(const char* text)
{
    std::vector<int> out;
    while (text && *text) {
        char* end = nullptr;
        long n = std::strtol(text, &end, 10);
        if (end == text)
            break;
        if (n >= 0 && n <= 1024)
            out.push_back(static_cast<int>(n));
        text = *end == ',' ? end + 1 : end;
        if (*end != ',')
            break;
    }
    return out;
}

// The machine's core count for 0.
inline int resolveThreads(int n)
{
    if (n > 0)
        return n;
    unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? static_cast<int>(hw) : 1;
}

// The host pool on `threads` workers for the lifetime of the scope.
class Pool {
public:
    explicit Pool(int threads)
    {
        hosttest::setPoolThreads(resolveThreads(threads));
        MThreadPool::init();
    }
    ~Pool()
    {
        MThreadPool::release();
        hosttest::setPoolThreads(0);
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
};

using ThreadedFn = void (*)(benchmark::State&, int threads);
using Configure = std::function<void(benchmark::internal::Benchmark*)>;

struct Threaded {
    const char* name;
    ThreadedFn fn;
    Configure configure;
};

inline std::vector<Threaded>& threadedList()
{
    static std::vector<Threaded> list;
    return list;
}

inline int addThreaded(const char* name, ThreadedFn fn, Configure configure)
{
    threadedList().push_back(Threaded{name, fn, std::move(configure)});
    return 0;
}

struct Ratio {
    std::string label, numerator, denominator;
    double scale;
};

inline std::vector<Ratio>& ratioList()
{
    static std::vector<Ratio> list;
    return list;
}

// scale multiplies the ratio (e.g. when the numerator ran a tenth of the work).
inline void ratio(const std::string& label, const std::string& numerator, const std::string& denominator,
                  double scale = 1.0)
{
    ratioList().push_back(Ratio{label, numerator, denominator, scale});
}

// Where lines after the run go: beside the console table on standard output;
// with --benchmark_format=json or csv on standard error, so that standard
// output stays the one document the format promises.
inline std::FILE*& notes()
{
    static std::FILE* file = stdout;
    return file;
}

// "BM_X" at n threads -> "BM_X/threads:n" (n as given, 0 = all).
inline std::string threadedName(const std::string& name, int threads)
{
    return name + "/threads:" + std::to_string(threads);
}

// Passes every report to the display reporter that Google Benchmark made for
// its flags (--benchmark_format, --benchmark_color, ...) and keeps the real
// time per iteration of every run for the ratios.
class RatioCollector : public benchmark::BenchmarkReporter {
public:
    explicit RatioCollector(benchmark::BenchmarkReporter* display) : display_(display) {}
    bool ReportContext(const Context& context) override
    {
        ran_ = true;
        return display_->ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With --benchmark_repetitions the median (reported after the
        // repetitions) replaces the single runs.
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                times_[r.benchmark_name()] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                times_[r.run_name.str()] = r.GetAdjustedRealTime();
        }
        display_->ReportRuns(runs);
    }
    void Finalize() override { display_->Finalize(); }
    // Nothing when no benchmark ran (--benchmark_list_tests).
    void printRatios() const
    {
        if (!ran_)
            return;
        for (const Ratio& q : ratioList()) {
            auto a = times_.find(q.numerator), b = times_.find(q.denominator);
            if (a == times_.end() || b == times_.end() || b->second <= 0.0)
                std::fprintf(notes(), "ratio %s: n/a\n", q.label.c_str());
            else
                std::fprintf(notes(), "ratio %s: %.3f\n", q.label.c_str(), q.scale * a->second / b->second);
        }
        std::fflush(notes());
    }

private:
    benchmark::BenchmarkReporter* display_;
    bool ran_ = false;
    std::map<std::string, double> times_;
};

// Takes --threads=... out of argv; then the environment; then the default.
inline std::vector<int> threadCounts(int* argc, char** argv, const std::vector<int>& fallback)
{
    std::vector<int> counts;
    bool given = false;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], "--threads=", 10) == 0) {
            counts = parseThreads(argv[i] + 10);
            given = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    if (!given) {
        const char* env = std::getenv("QUARLIN_BENCH_THREADS");
        if (env && *env) {
            counts = parseThreads(env);
            given = true;
        }
    }
    return given && !counts.empty() ? counts : fallback;
}

inline int run(int argc, char** argv, const std::vector<int>& fallback,
               const std::function<void(const std::vector<int>&)>& ratios)
{
    std::vector<int> counts = threadCounts(&argc, argv, fallback);
    for (const Threaded& t : threadedList()) {
        for (int n : counts) {
            ThreadedFn fn = t.fn;
            benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(
                threadedName(t.name, n).c_str(), [fn, n](benchmark::State& state) { fn(state, n); });
            if (t.configure)
                t.configure(b);
        }
    }
    if (ratios)
        ratios(counts);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::BenchmarkReporter* display = benchmark::CreateDefaultDisplayReporter();
    notes() = dynamic_cast<benchmark::ConsoleReporter*>(display) ? stdout : stderr;
    RatioCollector collector(display);
    benchmark::RunSpecifiedBenchmarks(&collector);
    collector.printRatios();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench

#define QUARLIN_BENCH_CONCAT2(a, b) a##b
#define QUARLIN_BENCH_CONCAT(a, b) QUARLIN_BENCH_CONCAT2(a, b)

// Registers fn(state, threads) once per thread count; configure (optional)
// receives each registration (Arg, Unit, UseRealTime...).
#define QUARLIN_THREADED_BENCHMARK(fn, ...) \
    static const int QUARLIN_BENCH_CONCAT(quarlin_threaded_, __LINE__) = \
        ::bench::addThreaded(#fn, fn, ::bench::Configure(__VA_ARGS__))

// main(): thread counts from --threads / QUARLIN_BENCH_THREADS / the default
// list (the arguments after ratios), the threaded benchmarks registered,
// ratios declared (ratios: a function of the thread counts, or nullptr),
// then the run.
#define QUARLIN_BENCH_MAIN(ratios, ...)                                             \
    int main(int argc, char** argv)                                                 \
    {                                                                               \
        return ::bench::run(argc, argv, std::vector<int>{__VA_ARGS__}, ratios);    \
    }
