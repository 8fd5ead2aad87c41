/*
 * Keeps a picture's bytes together with the QX code, size and row length that the renderer's
 * functions ask for. A test fills the start with Set, scales one picture into another with
 * ScaleFrom and reads the result back through As.
 */
#pragma once

#include <IB/VideoFrameSupport.h>
#include <QX/Render.h>
#include <moxmediatypes/PixelFormatSize.h>
#include <moxmediatypes/PixelFormats.h>

#include <cstring>
#include <vector>

/// A picture for the CPU renderer, in memory of exactly its size so that the sanitizers see any overrun.
struct CPUPicture
{
    // Fresh bytes hold this value, so that untouched memory differs from a written zero.
    static constexpr uint8_t kUnwritten = 0x55;

    CPUPicture(moxmediatypes::PixelFormat format, int32_t width, int32_t height)
        : mCode(IB::BEPixelFormatToQXPixelFormat(format)), mWidth(width), mHeight(height),
          mRowBytes(static_cast<int32_t>(PixelFormatSize(format, width, 1))),
          mBytes(PixelFormatSize(format, width, height), kUnwritten)
    {}

    /// The picture starts with these samples.
    template <typename T>
    CPUPicture& Set(const std::vector<T>& samples)
    {
        // The samples must fit into mBytes; a shorter vector leaves the remaining bytes as they
        // were.
        std::memcpy(mBytes.data(), samples.data(), samples.size() * sizeof(T));
        return *this;
    }

    template <typename T>
    std::vector<T> As() const
    {
        // The byte count must be a multiple of sizeof(T), because the division rounds down while
        // the copy takes every byte.
        std::vector<T> samples(mBytes.size() / sizeof(T));
        std::memcpy(samples.data(), mBytes.data(), mBytes.size());
        return samples;
    }

    QX_Result ScaleFrom(const CPUPicture& source,
                        moxmediatypes::FieldType fieldType = moxmediatypes::kFieldType_Progressive,
                        moxmediatypes::RenderQuality quality = moxmediatypes::kRenderQuality_High)
    {
        // One field type serves both source and destination.
        return QX_ScaleConvert(source.mBytes.data(), source.mRowBytes, source.mWidth, source.mHeight, source.mCode,
                               fieldType, mBytes.data(), mRowBytes, mWidth, mHeight, mCode, fieldType, quality);
    }

    QX_PixelFormat mCode;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mRowBytes;
    std::vector<uint8_t> mBytes;
};
