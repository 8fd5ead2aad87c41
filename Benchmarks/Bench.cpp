/*
 * Times operations on one OpenCL device and prints a Markdown table that sets their times against
 * baselines. Suite objects put their define functions into a shared registry, which has to be
 * filled before main walks it. Main creates the device and three noise frames, then calls those
 * functions in family order; there, Time registers benchmarks and Show files the table's rows. The
 * benchmark library runs what was registered, and TableReporter collects times by name and joins
 * them to the rows at the end.
 */
#include "Bench.h"

#include <cstdio>
#include <deque>
#include <map>
#include <vector>

namespace ZV::Bench {
namespace {

// Indexed by Family, so the order has to follow the enumerators' values.
constexpr const char* kHeadings[] = {
    "Runtime", "Packed formats", "Planar and raw formats", "Compositing", "Filters", "Motion", "Decoding", "Encoding"};

// The local static is built on first use, so a Suite constructor may run before this file's own
// globals are initialized.
std::multimap<Family, void (*)()>& Suites()
{
    static std::multimap<Family, void (*)()> suites;
    return suites;
}

DevicePtr gDevice;
// Growing a deque at its end leaves the elements in place, so references to the frames hold until
// main clears it.
std::deque<Testing::DeviceBuffer> gFrames;
Family gFamilyBeingDefined;
std::map<Family, std::vector<Row>> gRows;

// Scales by 1000 until the value reaches about 1 or the units run out: 0.00025 s becomes 0.25 ms,
// then prints as 250 µs.
void PrintTime(double seconds)
{
    constexpr const char* kUnits[] = {"s", "ms", "µs", "ns"};
    size_t unit = 0;
    // What is just short of 1 would round to 1000 of the next unit.
    for (; seconds < 0.9995 && unit + 1 < std::size(kUnits); ++unit)
        seconds *= 1000;
    std::printf("%.3g %s", seconds, kUnits[unit]);
}

/// Keeps the best of each benchmark's repetitions, which is the one that the machine's other work disturbed least.
class TableReporter final : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred) {
                std::fprintf(stderr, "%s: %s\n", name.c_str(), run.error_message.c_str());
                mHasFailed = true;
            } else if (run.run_type == Run::RT_Iteration) {
                // The accumulated time covers all iterations of the run.
                const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
                // The first repetition inserts its time and later ones find it there: 2.0, 1.8 and
                // 1.9 ms leave 1.8.
                double& best = mSeconds.try_emplace(name, seconds).first->second;
                best = std::min(best, seconds);
            }
        }
    }

    void Finalize() override
    {
        std::printf("| operation | time | ratio | goal | peer's ratio | baseline, if not the bare copy "
                    "|\n|---|--:|--:|--:|---|---|\n");
        for (auto& [family, rows] : gRows) {
            // A filter or an error can leave a benchmark without a time. Dropping such rows here
            // is what lets Print call at() for the row and its baseline.
            std::erase_if(rows, [&](const Row& row) {
                return !mSeconds.contains(row.mName) || !mSeconds.contains(row.mBaseline);
            });
            if (!rows.empty())
                std::printf("| **%s** | | | | | |\n", kHeadings[family]);
            for (const Row& row : rows)
                Print(row);
        }
    }

    bool HasFailed() const { return mHasFailed; }

private:
    void Print(const Row& row) const
    {
        const double baseline = mSeconds.at(row.mBaseline);
        const double ratio = mSeconds.at(row.mName) / baseline;
        std::printf("| %s | ", row.mName.c_str());
        PrintTime(mSeconds.at(row.mName));
        std::printf(" | %.3g | ", ratio);
        // With 3 ms against a baseline of 2 ms the ratio is 1.5, which misses a goal of 1.2. A
        // goal of 0 leaves the cell empty.
        if (row.mGoal > 0)
            std::printf("%g%s", row.mGoal, ratio > row.mGoal ? " **missed**" : "");
        std::printf(" | ");
        // Finalize does not check for the peer, so its time may be absent.
        if (mSeconds.contains(PeerName(row)))
            std::printf("%s %.3g", row.mPeer.c_str(), mSeconds.at(PeerName(row)) / baseline);
        std::printf(" | %s |\n", row.mBaseline == kBareCopy ? "" : row.mBaseline.c_str());
    }

    std::map<std::string, double> mSeconds;
    bool mHasFailed = false;
};

} // namespace

Suite::Suite(Family family, void (*define)())
{
    Suites().emplace(family, define);
}

const DevicePtr& TheDevice()
{
    return gDevice;
}

const Testing::DeviceBuffer& SourceFrame()
{
    return gFrames[0];
}

const Testing::DeviceBuffer& SecondSourceFrame()
{
    return gFrames[1];
}

const Testing::DeviceBuffer& DestinationFrame()
{
    return gFrames[2];
}

benchmark::internal::Benchmark* Time(const std::string& name, std::function<void(benchmark::State&)> function)
{
    const auto run = [function = std::move(function)](benchmark::State& state) {
        // Held for the whole run, setup included, as the buffer operations require of their
        // caller.
        const ExclusiveAccess access(*gDevice);
        function(state);
    };
    // Wall-clock time, since the CPU time would leave out the wait for the device.
    return benchmark::RegisterBenchmark(name.c_str(), run)->UseRealTime();
}

void RunOnDevice(benchmark::State& state, const std::function<Result()>& operation)
{
    const CommandQueuePtr queue = gDevice->GetCommandQueue();
    const auto run = [&] {
        const Result result = operation();
        // An operation returns once its work is enqueued; without this wait only the enqueueing
        // would be timed.
        queue->EnqueueMarker()->Wait();
        return result;
    };
    // One untimed run first keeps the cost of first use out of the measurement.
    if (Failed(run())) {
        state.SkipWithError("the operation failed");
        return;
    }
    for ([[maybe_unused]] auto iteration : state) {
        if (Failed(run())) {
            // SkipWithError does not end the loop by itself.
            state.SkipWithError("the operation failed");
            break;
        }
    }
}

void Show(Row row)
{
    // The family is the one main set just before calling the define function, so Show belongs
    // inside such a call.
    gRows[gFamilyBeingDefined].push_back(std::move(row));
}

} // namespace ZV::Bench

int main(int argc, char** argv)
{
    using namespace ZV;

    // Short repetitions in random order spread a noisy minute over all benchmarks. Later options override these.
    char defaults[][48] = {"--benchmark_min_time=0.05", "--benchmark_repetitions=5",
                           "--benchmark_enable_random_interleaving=true"};
    std::vector<char*> arguments = {argv[0], defaults[0], defaults[1], defaults[2]};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());

    Initialize(true, true, false, false, nullptr, nullptr);
    Bench::gDevice = GetPrimaryDevice(kDeviceFramework_OpenCL);
    if (!Bench::gDevice) {
        std::fprintf(stderr, "There is no usable OpenCL device.\n");
        return 1;
    }
    for (const uint32_t seed : {1, 2, 3}) {
        const ExclusiveAccess access(*Bench::gDevice);
        Bench::gFrames.emplace_back(Bench::gDevice,
                                    Testing::Picture::Noise(Bench::kWidth, Bench::kHeight, seed).mPixels);
    }
    for (const auto& [family, define] : Bench::Suites()) {
        Bench::gFamilyBeingDefined = family;
        define();
    }

    Bench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Frees whatever the registered functions captured, before the frames, the device and finally
    // the library go.
    benchmark::ClearRegisteredBenchmarks();
    Bench::gFrames.clear();
    Bench::gDevice.reset();
    Terminate();
    // A missed goal only marks the table; the exit code reports benchmarks that ended in an error.
    return reporter.HasFailed() ? 1 : 0;
}
