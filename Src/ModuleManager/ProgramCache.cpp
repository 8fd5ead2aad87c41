#include "ModuleManager/ProgramCache.h"

#include "Support/Files.h"

#include <ZUZ/File.h>
#include <ZUZ/Paths.h>
#include <moxcore/Dir.h>
#include <moxcore/Hash.h>

namespace ZV {
namespace {

std::filesystem::path GetOpenCLBinaryCacheDir()
{
    return moxcore::filesupport::Dir::PrefDir().Parent().Parent().Child("Common").Child("PTX").FullPath();
}

std::filesystem::path MakeOpenCLProgramHash3(cl_device_id device, const ModuleChunks& chunks)
{
    moxcore::utility::MixHash hash;
    hash.MixInText("MakeOpenCLProgramHash3");
    for (const cl_device_info property : {CL_DEVICE_NAME, CL_DRIVER_VERSION}) {
        const std::string text = GetOpenCLDeviceInfoString(device, property);
        // Under a nameless hash, one device could be handed another's binary.
        if (text.empty())
            return {};
        hash.MixInData(text.c_str(), text.size() + 1);
    }
    for (const std::string& chunk : chunks)
        hash.MixInText(chunk);
    return GetOpenCLBinaryCacheDir() / (hash.ToGuid().AsString() + ".ocl");
}

} // namespace

CachedProgram::CachedProgram(cl_device_id device, const ModuleChunks& chunks, std::string buildOptions)
    : mPath(MakeOpenCLProgramHash3(device, chunks)), mBuildOptions(std::move(buildOptions))
{}

CachedProgram::State CachedProgram::Read(std::string& binary) const
{
    std::string content = ReadFileToString(mPath);
    if (content.empty())
        return State::kMissing;
    if (ReadFileToString(DigestPath()) != Digest(content))
        return State::kDamaged;
    binary = std::move(content);
    return State::kIntact;
}

void CachedProgram::Write(const std::string& binary) const
{
    if (binary.empty() || mPath.empty() || !ZUZ::PathUtils::PreparePathForWrite(mPath))
        return;
    // The digest goes first, so that a reader in between finds a new program missing rather than damaged.
    if (ZUZ::WriteFileAtomically(DigestPath(), Digest(binary)) >= 0)
        static_cast<void>(ZUZ::WriteFileAtomically(mPath, binary));
}

std::string CachedProgram::Digest(const std::string& binary) const
{
    moxcore::utility::MixHash hash;
    hash.MixInText(mBuildOptions);
    hash.MixInText(binary);
    return hash.ToGuid().AsString();
}

std::filesystem::path CachedProgram::DigestPath() const
{
    return std::filesystem::path(mPath).replace_extension(".digest");
}

} // namespace ZV
