#include "Bench.h"

#include <cstdio>
#include <map>
#include <vector>

namespace ZV::Bench {
namespace {

std::vector<void (*)()>& Suites()
{
    static std::vector<void (*)()> suites;
    return suites;
}

DevicePtr gDevice;
std::vector<Row> gRows;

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
                const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
                double& best = mSeconds.try_emplace(name, seconds).first->second;
                best = std::min(best, seconds);
            }
        }
    }

    void Finalize() override
    {
        std::printf("| operation | time | over | ratio | goal | peer |\n|---|--:|---|--:|--:|---|\n");
        for (const Row& row : gRows) {
            if (!mSeconds.contains(row.mName) || !mSeconds.contains(row.mBaseline))
                continue;
            const double baseline = mSeconds[row.mBaseline];
            const double ratio = mSeconds[row.mName] / baseline;
            std::printf("| %s | %.3g ms | %s | %.3g | ", row.mName.c_str(), mSeconds[row.mName] * 1e3,
                        row.mBaseline.c_str(), ratio);
            if (row.mGoal > 0)
                std::printf("%g%s", row.mGoal, ratio > row.mGoal ? " **missed**" : "");
            std::printf(" | ");
            if (mSeconds.contains(row.mPeer))
                std::printf("%s: %.3g", row.mPeer.c_str(), mSeconds[row.mPeer] / baseline);
            std::printf(" |\n");
        }
    }

    bool HasFailed() const { return mHasFailed; }

private:
    std::map<std::string, double> mSeconds;
    bool mHasFailed = false;
};

} // namespace

Suite::Suite(void (*define)())
{
    Suites().push_back(define);
}

const DevicePtr& TheDevice()
{
    return gDevice;
}

Testing::DevicePicture MakeFrame(uint32_t seed)
{
    static std::map<uint32_t, Testing::Picture> pictures;
    if (!pictures.contains(seed))
        pictures.emplace(seed, Testing::Picture::Noise(kWidth, kHeight, seed));
    return {gDevice, pictures.at(seed)};
}

benchmark::internal::Benchmark* Time(const std::string& name, std::function<void(benchmark::State&)> function)
{
    const auto run = [function = std::move(function)](benchmark::State& state) {
        const ExclusiveAccess access(*gDevice);
        function(state);
    };
    return benchmark::RegisterBenchmark(name.c_str(), run)->UseRealTime();
}

void RunOnDevice(benchmark::State& state, const std::function<Result()>& operation)
{
    const CommandQueuePtr queue = gDevice->GetCommandQueue();
    const auto run = [&] {
        const Result result = operation();
        queue->EnqueueMarker()->Wait();
        return result;
    };
    if (Failed(run())) {
        state.SkipWithError("the operation failed");
        return;
    }
    for ([[maybe_unused]] auto iteration : state) {
        if (Failed(run())) {
            state.SkipWithError("the operation failed");
            break;
        }
    }
}

void Show(Row row)
{
    gRows.push_back(std::move(row));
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
    for (const auto define : Bench::Suites())
        define();

    Bench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    Bench::gDevice.reset();
    Terminate();
    return reporter.HasFailed() ? 1 : 0;
}
