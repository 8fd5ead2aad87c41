// Every symbol is an indirect function. dlsym asks its resolver each time, so a setting can take it away.
#include "Call.h"

#include "Simulation/Simulation.h"

namespace Simulation::CUDA {
namespace {

// A program that is linked with the driver may have symbols resolved before any library is initialised. The flag
// is volatile so that the compiler does not run the constructor itself.
volatile bool initialised = false;

[[gnu::constructor]] void NoteInitialised()
{
    initialised = true;
}

bool IsMissing(const char* symbol)
{
    return (',' + GetText("CUDA_MISSING_SYMBOLS") + ',').find(',' + std::string(symbol) + ',') != std::string::npos;
}

} // namespace

#define SIMULATION_EXPORT(symbol, name)                                                                                \
    extern "C" void* Resolve_##symbol()                                                                                \
    {                                                                                                                  \
        return initialised && IsMissing(#symbol) ? nullptr : reinterpret_cast<void*>(&Entry<#name, &name>::Run);       \
    }                                                                                                                  \
    asm(".globl " #symbol "\n.type " #symbol ", %gnu_indirect_function\n.set " #symbol ", Resolve_" #symbol);

SIMULATION_EXPORT_ALL

} // namespace Simulation::CUDA
