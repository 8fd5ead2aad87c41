// The tests that libraries offer for a host to run on its user's machine.
#pragma once

#include <moxcore/Export.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace moxunittesting {

struct Location
{
    const char* mFunction;
    const char* mFile;
    int mLine;
};

/// Ends the running case as a failure.
[[noreturn]] ZV_PLATFORM_API void ThrowTestFailure(const std::string& message, const Location& location);

class TestContext
{
public:
    explicit TestContext(std::ostream& output) : mOutput(output) {}

    /// The text stream of the running case.
    std::ostream& TraceOut() const { return mOutput; }

private:
    std::ostream& mOutput;
};

/// A node of the tree of tests: a case, or a suite of further nodes.
struct Test
{
    std::string mName;
    std::function<void(TestContext&)> mRun;
    std::vector<Test> mTests;
};

inline Test TestSuite(std::string name, std::vector<Test> tests)
{
    return {std::move(name), {}, std::move(tests)};
}

/// Each run has a fixture of its own.
template <typename Fixture>
Test TestCase(std::string name, void (Fixture::*function)(TestContext&))
{
    return {std::move(name), [function](TestContext& context) { (Fixture().*function)(context); }, {}};
}

/// Safe from any thread, also while libraries load and unload.
class ZV_PLATFORM_API TestRegistry
{
public:
    using Factory = Test (*)();

    /// A name that is taken keeps its factory.
    static void RegisterTest(const std::string& name, Factory factory);
    static void UnregisterTest(const std::string& name);

    /// The registered trees, in the order of their names.
    static std::vector<Test> MakeTests();
};

/// Runs every case of the tree. For each it writes its path, its own text and its verdict. Any exception is a failure.
/// Returns the number of failures.
ZV_PLATFORM_API int RunTests(const Test& test, std::ostream& output);

} // namespace moxunittesting
