/*
 * Turns PTX text into modules, finds their parts by name and binds texture references to memory.
 * Modules with the same text can share one parsed program, which is never changed, while each load
 * makes variables, functions and texture references of its own. The vectors of a Module run
 * parallel to the program's variables and kernels, so the index found for a name in the program
 * also picks the module's part. Parts are registered one by one and must be unregistered one by
 * one, both on unloading and when a load fails halfway.
 */
#include "Module.h"

#include "Devices.h"
#include "EntryPoints.h"

#include <algorithm>

namespace Simulation::CUDA {
namespace {

// Tests start the library many times over, so a text is only parsed once in a process.
std::shared_ptr<const PTX::Program> ParseOnce(std::string_view text)
{
    // Never destroyed, so it stays usable while the process exits. The transparent comparison lets
    // find take the view without building a string.
    static auto& programs = *new std::map<std::string, std::shared_ptr<const PTX::Program>, std::less<>>;
    if (const auto found = programs.find(text); found != programs.end())
        return found->second;

    std::shared_ptr<const PTX::Program> program;
    try {
        // Lives only for the parse: it is gone before the map is touched again, and before the
        // handler below runs.
        const Unlocked unlocked;
        program = std::make_shared<PTX::Program>(PTX::Parse(text));
    } catch (const PTX::ParseError& error) {
        throw Refusal{CUDA_ERROR_INVALID_PTX, error.what()};
    }
    // A text that failed to parse never gets here and is parsed anew next time. If the text has
    // been added meanwhile, emplace keeps that entry and this call returns its own program.
    programs.emplace(text, program);
    return program;
}

Key AddPart(Module& module, const std::shared_ptr<Object>& part)
{
    // The key is noted in mParts, as RemoveParts finds the part by nothing else.
    return module.mParts.emplace_back(Register(part, nullptr, Context::Current()->mKey));
}

void AddVariable(Module& module, const PTX::Variable& variable)
{
    if (variable.mSpace == PTX::Space::kTexture) {
        // Both vectors grow by one for each variable, so this is the variable's own index,
        // standing where others have an address. For a plain variable followed by a texture,
        // mAddresses ends as {address, 1} and mTextures as {0, key}.
        module.mAddresses.push_back(module.mTextures.size());
        module.mTextures.push_back(AddPart(module, std::make_shared<TextureReference>()));
        return;
    }
    const auto allocation = Allocate(Allocation::Type::kModuleVariable, variable.mSize);
    allocation->mRegion.mSpace = variable.mSpace;
    // Allocate hands out garbage, and the initial value may be shorter than the variable. Of 16
    // bytes with 4 given, the other 12 must read as 0.
    std::fill_n(allocation->mRegion.mData, variable.mSize, std::byte{0});
    std::copy(variable.mInitialValue.begin(), variable.mInitialValue.end(), allocation->mRegion.mData);
    // Allocate has registered the memory already, so only its key is added and AddPart is not
    // used.
    module.mParts.push_back(allocation->mKey);
    module.mAddresses.push_back(allocation->mKey);
    module.mTextures.push_back(0);
}

void AddFunction(const std::shared_ptr<Module>& module, const PTX::Kernel& kernel)
{
    const auto function = std::make_shared<Function>();
    // Keeps the module alive, and through it the program that mKernel points into. The module
    // holds keys and not pointers to its functions, so this makes no cycle.
    function->mModule = module;
    function->mKernel = &kernel;
    function->mParameters.resize(kernel.mParameterBytes);
    function->mParameterIsSet.resize(kernel.mParameterCount);
    module->mFunctions.push_back(AddPart(*module, function));
}

void RemoveParts(const Module& module)
{
    std::for_each(module.mParts.begin(), module.mParts.end(), Unregister);
}

template <class T>
size_t IndexOf(const std::vector<T>& items, const char* name)
{
    // Pointee is there to check the pointer, whose address is then taken back to read the name up
    // to its terminator.
    const std::string_view wanted = &Pointee(name);
    const auto found = std::find_if(items.begin(), items.end(), [&](const T& item) { return item.mName == wanted; });
    if (found == items.end())
        throw Refusal{CUDA_ERROR_NOT_FOUND, {}};
    return found - items.begin();
}

void RequireAligned(const char* what, uint64_t value, CUdevice_attribute attribute)
{
    const int alignment = Attribute(Context::Current()->Device(), attribute);
    // An alignment of 0 or less demands nothing and must not reach the division. With 32, a pitch
    // of 1000 leaves 8 and is refused, while 1024 passes.
    if (alignment > 0 && value % alignment != 0) {
        throw Refusal{CUDA_ERROR_INVALID_VALUE, std::string("the texture's ") + what + ' ' + ToText(value) +
                                                    " is misaligned: no multiple of " + std::to_string(alignment)};
    }
}

} // namespace

CUresult cuModuleLoadData(CUmodule* handle, const void* image)
{
    CUmodule& result = Pointee(handle);
    const auto module = std::make_shared<Module>();
    module->mProgram = ParseOnce(&Pointee(static_cast<const char*>(image)));
    try {
        for (const PTX::Variable& variable : module->mProgram->mVariables)
            AddVariable(*module, variable);
        for (const PTX::Kernel& kernel : module->mProgram->mKernels)
            AddFunction(module, kernel);
    } catch (...) {
        // The module is not on record yet, so nobody could unload it. Parts registered before the
        // failure would stay, and its functions would keep it alive.
        RemoveParts(*module);
        throw;
    }
    // Comes last, so the caller's handle is written only when the whole load has succeeded.
    result = ToHandle<CUmodule>(Register(module, "CUmodule", Context::Current()->mKey));
    return CUDA_SUCCESS;
}

CUresult cuModuleLoadDataEx(CUmodule* module, const void* image, unsigned optionCount, CUjit_option* options,
                            void** values)
{
    // The options are checked for presence and have no further effect.
    Require(optionCount == 0 || (options != nullptr && values != nullptr), "the options are missing");
    return cuModuleLoadData(module, image);
}

CUresult cuModuleUnload(CUmodule handle)
{
    const auto module = Find<Module>(handle);
    // Running kernels may still use the variables, so they end before any part goes.
    Context::Current()->Synchronize();
    RemoveParts(*module);
    Unregister(module->mKey);
    return CUDA_SUCCESS;
}

CUresult cuModuleGetFunction(CUfunction* function, CUmodule handle, const char* name)
{
    const auto module = Find<Module>(handle);
    Pointee(function) = ToHandle<CUfunction>(module->mFunctions[IndexOf(module->mProgram->mKernels, name)]);
    return CUDA_SUCCESS;
}

CUresult cuModuleGetGlobal(CUdeviceptr* address, size_t* size, CUmodule handle, const char* name)
{
    const auto module = Find<Module>(handle);
    const size_t index = IndexOf(module->mProgram->mVariables, name);
    // A texture has no address in memory, and its entry in mAddresses is an index that must not
    // get out as one.
    if (module->mTextures[index] != 0)
        return CUDA_ERROR_NOT_FOUND;
    if (address)
        *address = module->mAddresses[index];
    if (size)
        *size = module->mProgram->mVariables[index].mSize;
    return CUDA_SUCCESS;
}

CUresult cuModuleGetTexRef(CUtexref* texture, CUmodule handle, const char* name)
{
    const auto module = Find<Module>(handle);
    const Key key = module->mTextures[IndexOf(module->mProgram->mVariables, name)];
    // The key 0 marks a plain variable, which is no texture.
    if (key == 0)
        return CUDA_ERROR_NOT_FOUND;
    Pointee(texture) = ToHandle<CUtexref>(key);
    return CUDA_SUCCESS;
}

// Coordinates are never normalised here, and hardware then takes wrapping and mirroring as clamping.
CUresult cuTexRefSetAddressMode(CUtexref handle, int dimension, CUaddress_mode mode)
{
    PTX::Texture& texture = Find<TextureReference>(handle)->mTexture;
    Require(dimension >= 0 && dimension <= 2, "there is no such dimension");
    Require(mode >= CU_TR_ADDRESS_MODE_WRAP && mode <= CU_TR_ADDRESS_MODE_BORDER, "unknown address mode");
    // A valid dimension beyond those that mBorder holds is accepted without effect.
    if (static_cast<size_t>(dimension) < texture.mBorder.size())
        texture.mBorder[dimension] = mode == CU_TR_ADDRESS_MODE_BORDER;
    return CUDA_SUCCESS;
}

CUresult cuTexRefSetFilterMode(CUtexref handle, CUfilter_mode mode)
{
    Require(mode == CU_TR_FILTER_MODE_POINT || mode == CU_TR_FILTER_MODE_LINEAR, "unknown filter mode");
    Find<TextureReference>(handle)->mTexture.mLinear = mode == CU_TR_FILTER_MODE_LINEAR;
    return CUDA_SUCCESS;
}

CUresult cuTexRefSetAddress2D(CUtexref handle, const CUDA_ARRAY_DESCRIPTOR* descriptor, CUdeviceptr address,
                              size_t pitch)
{
    const auto reference = Find<TextureReference>(handle);
    const CUDA_ARRAY_DESCRIPTOR& shape = Pointee(descriptor);
    const PTX::Channel channel = ToChannel(shape.Format, shape.NumChannels);
    const CUdevice device = Context::Current()->Device();
    const auto limit = [&](CUdevice_attribute attribute) { return static_cast<size_t>(Attribute(device, attribute)); };
    // A height of 0 passes here and is refused by Extent below.
    Require(shape.Width > 0 && shape.Width <= limit(CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_LINEAR_WIDTH) &&
                shape.Height <= limit(CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_LINEAR_HEIGHT),
            "the texture is empty or too large");
    RequireAligned("address", address, CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT);
    RequireAligned("pitch", pitch, CU_DEVICE_ATTRIBUTE_TEXTURE_PITCH_ALIGNMENT);
    const size_t rowBytes = shape.Width * shape.NumChannels * ChannelBytes(channel);
    // 10 rows of 100 texels with four 8-bit channels at a pitch of 512 need 9 * 512 + 400 = 5008
    // bytes within one allocation.
    const auto memory = FindRange(address, Extent(rowBytes, shape.Height, pitch));

    // Changed only after all checks, so a refused call leaves the former binding whole. The
    // pointer is weak, so a binding does not keep memory from being freed. The raw mData set below
    // is valid only as long as that memory lives.
    reference->mMemory = memory;
    PTX::Texture& texture = reference->mTexture;
    texture.mData = memory->At(address);
    texture.mPitch = pitch;
    texture.mWidth = static_cast<int64_t>(shape.Width);
    texture.mHeight = static_cast<int64_t>(shape.Height);
    texture.mChannel = channel;
    texture.mChannelCount = shape.NumChannels;
    return CUDA_SUCCESS;
}

} // namespace Simulation::CUDA
