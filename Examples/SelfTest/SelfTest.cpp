// Runs the self-tests of the libraries that it has loaded, and prints what they say.

#include <Zuraver/Zuraver.h>
#include <moxunittesting/Test.h>

#include <iostream>

int main()
{
    // A linker leaves out a library of which nothing is called, and its tests with it.
    ZV::GetDeviceCount();

    int failures = 0;
    for (const moxunittesting::Test& test : moxunittesting::TestRegistry::MakeTests())
        failures += moxunittesting::RunTests(test, std::cout);
    std::cout << "Failures: " << failures << '\n';
    return failures == 0 ? 0 : 1;
}
