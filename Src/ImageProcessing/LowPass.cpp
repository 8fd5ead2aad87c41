/*
 * Low-pass filters a picture along its rows, its columns or both, on CUDA or OpenCL. LowPassFilter
 * computes the taps of both directions on the host, and UploadTaps brings them to the device
 * before a Passes object launches the kernels that read them. Row filtering alone writes pixels
 * directly; whatever filters columns goes through a scratch buffer of four float planes, filled by
 * either the row filter or a plain split. Symbols keeps the kernels and CUDA tables found for each
 * device, so that later calls do not look them up again.
 */
#include "ImageProcessing/LowPass.h"

#include "Drivers/CUDA.h"
#include "Drivers/OpenCL.h"
#include "ImageProcessing/Dispatch.h"
#include "ImageProcessing/LowPassLayout.h"
#include "Zuraver/CommandQueue.h"
#include "Zuraver/MemoryManager.h"

#include <boost/container/static_vector.hpp>

#include <cmath>
#include <map>
#include <numbers>

namespace ZV {
namespace {

using TapTable = std::array<float, kLowPassTableSize>;

constexpr double kLanczosSupport = 2.0;
constexpr dim3 kSplitBlock{32, 8};

/// The filter of one direction.
struct Filter
{
    int mRadius;
    float mMultiplier; ///< Gives it a gain of 1.
};

// Computes sinc(t) * sinc(t / 2), which is 1 at the centre, 0 at the other whole numbers and about
// 0.573 at 0.5. The centre needs its own case because the formula would divide 0 by 0 there.
double Lanczos(double t)
{
    if (std::abs(t) >= kLanczosSupport)
        return 0.0;
    const double angle = std::numbers::pi * t;
    return t == 0.0 ? 1.0 : kLanczosSupport * std::sin(angle) * std::sin(angle / kLanczosSupport) / (angle * angle);
}

// Writes 2 * radius + 1 taps and returns what the kernels need to apply them. A scale of 0.5 gives
// radius 4 and nine taps at t = -2, -1.5 and so on up to 2; they add up to about 2.019, so the
// multiplier is about 0.495.
Filter WriteTaps(double scale, float* taps)
{
    // The limit is applied before the conversion to int, which a tiny scale would otherwise
    // overflow. It takes effect below a scale of 2 / 63, and then keeps the taps at 127, within
    // the 128 entries that each direction has in the table.
    const auto radius = static_cast<int>(std::min<double>(std::ceil(kLanczosSupport / scale), kLowPassMaxRadius));
    double sum = 0.0;
    for (int i = 0; i <= 2 * radius; ++i) {
        taps[i] = static_cast<float>(Lanczos((i - radius) * scale));
        // Adds up the rounded floats rather than the exact values, so the multiplier fits the taps
        // that the kernel really reads.
        sum += static_cast<double>(taps[i]);
    }
    return {radius, static_cast<float>(1.0 / sum)};
}

bool IsCUDA(const Device& device)
{
    return device.GetFramework() == kDeviceFramework_CUDA;
}

/// Indexed by DevicePixelFormat.
constexpr std::array kCUDAModules = {"AutomatedConvolutionsUnrolled16f", "AutomatedConvolutionsUnrolled32f"};

/// What one device has looked up so far.
class Symbols
{
public:
    /// Null when the device lacks it.
    void* FindKernel(Device& device, PixelFormat format, const std::string& name)
    {
        const char* module = IsCUDA(device) ? kCUDAModules[ToDevicePixelFormat(format)] : "LowPass";
        // The key may hold the module as a view because the module names are literals. A failed
        // lookup stays in the map as a null handle, so a missing kernel is not searched for again.
        const auto [entry, isNew] = mKernels.try_emplace({module, name});
        if (isNew)
            entry->second = ZV::FindKernel(device, module, name.c_str());
        return entry->second.get();
    }

    /// The address of a CUDA module's taps. Null unless both modules have theirs. Like a kernel, it is looked for once.
    void* FindTable(Device& device, PixelFormat format)
    {
        if (!mHasLookedForTables) {
            mHasLookedForTables = true;
            for (size_t i = 0; i < kCUDAModules.size(); ++i) {
                const auto module = static_cast<CUmodule>(device.FindModule(kCUDAModules[i]));
                if (!module ||
                    CUDA().cuModuleGetGlobal(&mTables[i], nullptr, module, "LPFCoefficients") != CUDA_SUCCESS) {
                    // Forgets an address that the first module may already have supplied, so both
                    // formats report a missing table alike.
                    mTables = {};
                    break;
                }
            }
        }
        return ToPointer(mTables[ToDevicePixelFormat(format)]);
    }

private:
    std::map<std::pair<std::string_view, std::string>, DriverHandle<void*>> mKernels;
    std::array<CUdeviceptr, kCUDAModules.size()> mTables{};
    bool mHasLookedForTables = false;
};

const PerDevice<Symbols> kSymbols;

Result WriteHostBuffer(const Device& device, void* buffer, const TapTable& taps)
{
    if (IsCUDA(device)) {
        std::memcpy(buffer, taps.data(), sizeof(taps));
        return kResult_Success;
    }
    // An OpenCL buffer has to be mapped before the host can write to it. The mapping blocks, so
    // the pointer can be used at once, and the unmapping is enqueued before UploadTaps enqueues
    // its copy.
    const auto queue = static_cast<cl_command_queue>(device.GetCommandQueue()->GetHandle());
    void* mapped = CL().clEnqueueMapBuffer(queue, ToMemObject(buffer), CL_TRUE, CL_MAP_READ | CL_MAP_WRITE, 0,
                                           sizeof(taps), 0, nullptr, nullptr, nullptr);
    if (!mapped)
        return kResult_OutOfMemory;
    std::memcpy(mapped, taps.data(), sizeof(taps));
    return ToResult(CL().clEnqueueUnmapMemObject(queue, ToMemObject(buffer), mapped, 0, nullptr, nullptr));
}

Result UploadTaps(const Device& device, const TapTable& taps, void* table)
{
    // The pool and the event are declared ahead of the staging buffer because its deleter refers
    // to both, and locals are destroyed in reverse order.
    const MemoryManagerPtr pool = device.GetHostMemoryManager();
    EventPtr copied;
    // Goes back after the copy, also when enqueueing it throws.
    const auto staging = Own(table ? pool->Allocate(sizeof(taps), nullptr) : nullptr,
                             [&pool, &copied](void* buffer) { pool->Free(buffer, copied); });
    // A null table skips the allocation and ends here as well, so a CUDA table that was not found
    // is also reported as kResult_OutOfMemory.
    if (!staging)
        return kResult_OutOfMemory;
    const Result result = WriteHostBuffer(device, staging.get(), taps);
    return Failed(result)
               ? result
               : device.GetCommandQueue()->CopyHostToDevice(staging.get(), table, sizeof(taps), &copied, false);
}

/// The launches of one call.
struct Passes
{
    Result SplitIntoPlanes(void* planes, const void* source) const
    {
        return Launch("InterleavedToPlanar", Cover(mWidth, mHeight, kSplitBlock),
                      {planes, source, mPitch, mWidth, mHeight});
    }

    Result FilterRows(const char* kernel, void* destination, const void* source, Filter filter) const
    {
        // Room for the run and its margins on both sides: with radius 4 that is 200 pixels of 16
        // bytes, or 3200 bytes.
        const LocalMemory run{(kLowPassRunLength + 2 * filter.mRadius) * sizeof(float4)};
        return Convolve(kernel, Cover(mWidth, mHeight, {kLowPassRunLength, 1}), destination, source, run, filter);
    }

    Result FilterColumns(void* destination, const void* planes, Filter filter) const
    {
        const LocalMemory tile{(kLowPassTileHeight + 2 * filter.mRadius) * sizeof(float) * kLowPassTileWidth};
        // The grid counts tiles of 16 by 64 pixels, but a group has only 16 by 16 work items, as
        // each of them filters four rows. Using one size for both would leave rows out or launch
        // too many groups.
        const LaunchShape shape{Cover(mWidth, mHeight, {kLowPassTileWidth, kLowPassTileHeight}).mGrid,
                                {kLowPassTileWidth, kLowPassTileWidth}};
        return Convolve("VertConvKernel_planar_in", shape, destination, planes, tile, filter);
    }

    Device& mDevice;
    Symbols& mSymbols;
    const void* mTable;
    PixelFormat mFormat;
    int mPitch;
    int mWidth;
    int mHeight;

private:
    // The longest list is that of an OpenCL convolution: three leading arguments, the table, five
    // numbers and the format. Another kernel argument needs a higher limit.
    static constexpr size_t kMaxArguments = 10;
    using Arguments = boost::container::static_vector<KernelArgument, kMaxArguments>;

    Result Convolve(std::string kernel, const LaunchShape& shape, void* destination, const void* source,
                    LocalMemory memory, Filter filter) const
    {
        Arguments arguments{destination, source, memory};
        // CUDA has one kernel for each radius, such as HorizConvKernel_R4, and reads the taps from
        // its module. OpenCL has one kernel for every radius and is handed the table.
        if (IsCUDA(mDevice))
            kernel += "_R" + std::to_string(filter.mRadius);
        else
            arguments.emplace_back(mTable);
        arguments.insert(arguments.end(), {mPitch, mWidth, mHeight, filter.mMultiplier, filter.mRadius});
        return Launch(kernel, shape, std::move(arguments));
    }

    Result Launch(const std::string& kernel, const LaunchShape& shape, Arguments arguments) const
    {
        // On CUDA the format has already selected the module, so only OpenCL kernels take it as an
        // argument.
        if (!IsCUDA(mDevice))
            arguments.emplace_back(mFormat);
        void* handle = mSymbols.FindKernel(mDevice, mFormat, kernel);
        return handle ? LaunchKernel(mDevice, handle, shape, {arguments.data(), arguments.size()}) : kResult_Failure;
    }
};

bool IsScale(float scale)
{
    return std::isfinite(scale) && scale > 0.0f;
}

} // namespace

Result LowPassFilter(const DevicePtr& device, const void* source, void* destination, int rowBytes, PixelFormat format,
                     int width, int height, float scaleX, float scaleY)
{
    if (IsEmpty(width, height))
        return kResult_Success;
    if (const Result refusal =
            CheckOperands(device, format, width, height, {{source, rowBytes}, {destination, rowBytes}}))
        return refusal;
    const int pitch = PitchInPixels(rowBytes, format);
    // Counted in 64 bits, then held to the int range, since the kernels index the planes with int.
    // A pitch of 1920 and a height of 1080 make 8,294,400 values.
    const int64_t planarValues = int64_t{4} * pitch * height;
    const auto symbols = kSymbols.Get(*device);
    if (source == destination || !IsScale(scaleX) || !IsScale(scaleY) || planarValues > INT32_MAX || !symbols)
        return kResult_Failure;

    // Zeroed as a whole, so entries beyond the taps of either direction are defined when the full
    // table is uploaded.
    TapTable taps{};
    const Filter horizontal = WriteTaps(scaleX, taps.data());
    const Filter vertical = WriteTaps(scaleY, taps.data() + kLowPassFirstVerticalTap);
    const auto tableBuffer = IsCUDA(*device) ? nullptr : AllocateScratchBuffer(*device, sizeof(taps));
    void* table = IsCUDA(*device) ? symbols->FindTable(*device, format) : tableBuffer.get();
    if (const Result failure = UploadTaps(*device, taps, table))
        return failure;

    const Passes passes{*device, *symbols, table, format, pitch, width, height};
    // Only the rows need filtering, so one pass goes from pixels to pixels and no planes are
    // allocated.
    if (scaleX < 1.0f && scaleY >= 1.0f)
        return passes.FilterRows("HorizConvKernel", destination, source, horizontal);

    const auto planes = AllocateScratchBuffer(*device, planarValues * sizeof(float));
    if (!planes)
        return kResult_OutOfMemory;
    // The column kernel reads nothing but planes. When the width does not shrink, a plain split
    // therefore takes the place of the row filter; it converts to premultiplied linear light just
    // as that does.
    const Result result = scaleX >= 1.0f && scaleY < 1.0f
                              ? passes.SplitIntoPlanes(planes.get(), source)
                              : passes.FilterRows("HorizConvKernel_planar_out", planes.get(), source, horizontal);
    return Failed(result) ? result : passes.FilterColumns(destination, planes.get(), vertical);
}

} // namespace ZV
