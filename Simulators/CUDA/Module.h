#pragma once

#include "Memory.h"

namespace Simulation::CUDA {

struct Module : Object
{
    std::shared_ptr<const PTX::Program> mProgram;
    std::vector<Key> mParts; ///< Its variables, functions and texture references, which go when it is unloaded.

    // By variable of the program.
    std::vector<uint64_t> mAddresses;
    std::vector<Key> mTextures;

    std::vector<Key> mFunctions; ///< By kernel of the program.
};

struct TextureReference : Object
{
    PTX::Texture mTexture;
    std::weak_ptr<Allocation> mMemory;
};

/// A kernel, and what has been set for its next launch.
struct Function : Object
{
    std::shared_ptr<Module> mModule;
    const PTX::Kernel* mKernel = nullptr;
    PTX::Dimensions mBlock{};
    unsigned mSharedBytes = 0;
    std::vector<std::byte> mParameters;
    std::vector<bool> mParameterIsSet;
    unsigned mDeclaredBytes = 0;
};

} // namespace Simulation::CUDA
