// A moving picture to encode, and ffmpeg's verdict on the file.
#pragma once

#include "FFmpeg.h"
#include "Fixtures.h"
#include "TemporaryFolder.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace ZV::Testing {

inline constexpr double kMinPSNR = 35;

/// Waves that move at different speeds in the three channels, so that no two pictures are alike.
struct WaveClip
{
    /// Gives the picture to the encoder in padded rows, which every odd picture has bottom-up.
    Result Encode(Encoder& encoder, int number) const;

    /// What a decoder should give back, at the size rounded up to even.
    FFmpeg::Bytes NV12(int number) const;

    int mWidth = 100;
    int mHeight = 70;
};

class EncoderTest : public LibraryTest
{
protected:
    EncoderTest();

    /// Starts the library, and takes mEncoder from it.
    void StartWith(HwEncoderType type);

    /// Starts a stream of mClip into mPath, which is removed first if it is a plain file.
    Result StartStream();

    /// Encodes `count` pictures from `first` on, and expects each to be taken.
    void EncodePictures(int count, int first = 0);

    /// Expects the file to hold exactly the first `count` pictures.
    void ExpectFileHolds(int count) const;

    /// FFmpeg::Probe of the file.
    std::string Probe(const std::string& entry) const;

    const TemporaryFolder mFolder;
    std::filesystem::path mPath = mFolder.Path() / "clip.h264";
    WaveClip mClip;
    const boost::shared_ptr<H264EncodeSettings> mSettings = boost::make_shared<H264EncodeSettings>();
    EncoderPtr mEncoder;
};

} // namespace ZV::Testing
