// A library for the tests to load and unload.

extern "C" int Twice(int value)
{
    return 2 * value;
}
