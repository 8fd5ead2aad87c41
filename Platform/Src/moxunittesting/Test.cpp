/*
 * Runs a tree of tests, writes a report and returns the number of failures. Factories registered
 * by name build the tests anew at each MakeTests call. A case fails by throwing, which is how
 * ThrowTestFailure reports a message with its location.
 */
#include <moxunittesting/Test.h>

#include "Registry.h"

#include <moxcore/Immortal.h>

#include <sstream>
#include <stdexcept>

namespace moxunittesting {
namespace {

using Factories = Registry<std::string, TestRegistry::Factory>;

Factories& GetFactories()
{
    static moxcore::utility::Immortal<Factories> factories;
    return *factories;
}

/// Whether it passed.
bool RunCase(const Test& test, const std::string& path, std::ostream& output)
{
    // Collects what the case says, so that it can be printed below the path even if the case
    // throws halfway.
    std::ostringstream text;
    TestContext context(text);
    std::string failure;
    try {
        test.mRun(context);
    } catch (const std::exception& exception) {
        // The prefix keeps this from being empty when the exception has no text, as an empty
        // string means a pass.
        failure = std::string("FAILED: ") + exception.what();
    } catch (...) {
        failure = "FAILED: an unknown exception";
    }

    const std::string said = text.str();
    output << path << '\n' << said << (said.empty() || said.ends_with('\n') ? "" : "\n");
    // Flushing keeps the finished results if a later case crashes the process.
    output << (failure.empty() ? "passed" : failure) << "\n\n" << std::flush;
    return failure.empty();
}

int RunTree(const Test& test, const std::string& path, std::ostream& output)
{
    // A test may have both a function and children, and its own failure does not stop them. If it
    // fails with two of its three children, the result is 3.
    int failures = test.mRun && !RunCase(test, path, output) ? 1 : 0;
    for (const Test& child : test.mTests)
        failures += RunTree(child, path + "/" + child.mName, output);
    return failures;
}

} // namespace

void ThrowTestFailure(const std::string& message, const Location& location)
{
    throw std::runtime_error(message + " (in " + location.mFunction + ", " + location.mFile + ":" +
                             std::to_string(location.mLine) + ")");
}

void TestRegistry::RegisterTest(const std::string& name, Factory factory)
{
    GetFactories().Add(name, factory);
}

void TestRegistry::UnregisterTest(const std::string& name)
{
    GetFactories().Remove(name);
}

std::vector<Test> TestRegistry::MakeTests()
{
    std::vector<Test> tests;
    for (const Factory factory : GetFactories().Values())
        tests.push_back(factory());
    return tests;
}

int RunTests(const Test& test, std::ostream& output)
{
    return RunTree(test, test.mName, output);
}

} // namespace moxunittesting
