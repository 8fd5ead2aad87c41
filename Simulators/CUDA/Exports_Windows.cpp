// Every symbol is a jump to its entry, which leaves the arguments as they are whatever the signature.
#include "Call.h"

namespace Simulation::CUDA {

#define SIMULATION_EXPORT(symbol, name)                                                                                \
    extern "C" constexpr auto* kTarget_##symbol = &Entry<#name, &name>::Run;                                           \
    asm(".section .drectve\n.ascii \" -export:" #symbol "\"\n.text\n.globl " #symbol "\n" #symbol                      \
        ":\njmp *kTarget_" #symbol "(%rip)");

SIMULATION_EXPORT_ALL

} // namespace Simulation::CUDA
