// What the two frameworks each do for LoadTexture and BindTexture.
#pragma once

#include "Support/PixelFormats.h"
#include "Zuraver/Texture.h"

namespace ZV {

/// The arguments of BindTexture that describe the picture.
struct TextureSource
{
    const void* mBuffer = nullptr;
    int mRowBytes = 0;
    int mWidth = 0;
    int mHeight = 0;
    PixelFormat mFormat;
    int mOffset = 0;
    int mChannelCount = 0;

    bool RowsHold(int texelBytes) const { return texelBytes > 0 && int64_t{mWidth} * texelBytes <= mRowBytes; }
};

enum class TextureOrigin
{
    /// Texture::mOffset is 0, at the price of a copy if need be, so the address mode holds at the left edge too.
    kExact,
    /// The kernel adds Texture::mOffset, and keeps its samples off the texels before that.
    kMayBeOffset,
};

/// Whether the device's textures hold a picture of this size. Beyond it a bind gives kResult_Unsupported.
bool FitsTexture(const Device& device, int64_t width, int64_t height);

void LoadCUDATexture(Device& device, const char* module, const char* name, Texture& texture);
Result BindCUDATexture(const Device& device, Texture& texture, const TextureSource& source, TextureOrigin origin);

void LoadOpenCLTexture(const Device& device, Texture& texture);
Result BindOpenCLTexture(const DevicePtr& device, Texture& texture, const TextureSource& source);

} // namespace ZV
