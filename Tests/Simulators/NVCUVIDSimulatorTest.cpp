/*
 * Drives the simulated NVCUVID parser and decoder as a client would, and compares the pictures
 * with those that FFmpeg decodes. Parse feeds a stream in packets; the parser calls back into
 * Sequence, which makes the decoder, Decode, which passes a picture on, and Display, which copies
 * the finished surface into mFrames. Tests set the members that steer these callbacks before Parse
 * and look at the recorded ones after it. The decoder outlives Parse, so surfaces can still be
 * mapped later. No context is current on the test's thread, so direct CUDA calls need a
 * ContextScope.
 */
#include "CodecFixture.h"
#include "FFmpeg.h"
#include "NVCUVID/EntryPoints.h"

#include <algorithm>
#include <functional>
#include <future>
#include <random>
#include <set>
#include <utility>

namespace {

using FFmpeg::Bytes;

// Timestamps count in this unit, 27 million a second, so a picture at 25 frames a second lasts
// 1,080,000.
constexpr int kClockRate = 27'000'000;
// The parser and the decoder are given the same number, since the parser picks the surface indices
// that the decoder has to have.
constexpr int kSurfaces = 20;
constexpr int kPictures = 30;

const Bytes& PlainStream()
{
    // Encoded on first use and then shared by the tests, so a test that wants to change the stream
    // works on a copy.
    static const Bytes stream = FFmpeg::MakeStream(64, 48, kPictures);
    return stream;
}

const std::vector<Bytes>& PlainFrames()
{
    static const std::vector<Bytes> frames = FFmpeg::Decode(PlainStream()).mFrames;
    return frames;
}

/// A client that makes a decoder for each sequence and reads each picture in its display callback.
class NVCUVIDSimulator : public CodecFixture
{
protected:
    void SetUp() override
    {
        CodecFixture::SetUp();
        EXPECT_CUDA(cuvidCtxLockCreate(&mLock, mContext));
    }

    void TearDown() override
    {
        // The decoder goes first because the lock cannot be destroyed while a decoder uses it, and
        // the context goes last. The result is not checked here, as there may be no decoder.
        cuvidDestroyDecoder(mDecoder);
        EXPECT_CUDA(cuvidCtxLockDestroy(mLock));
        CodecFixture::TearDown();
    }

    // Clears the records of the previous run but leaves the steering members and the decoder as
    // they are. Returns the first error, whether it comes from creating the parser or from a
    // packet.
    CUresult Parse(const Bytes& stream, size_t packetSize = SIZE_MAX, CUvideotimestamp start = 0)
    {
        mFormats.clear();
        mDisplayed.clear();
        mFrames.clear();
        mDecoded = 0;

        CUVIDPARSERPARAMS parameters = {};
        parameters.CodecType = cudaVideoCodec_H264;
        parameters.ulMaxNumDecodeSurfaces = kSurfaces;
        parameters.ulClockRate = kClockRate;
        parameters.ulErrorThreshold = 100;
        parameters.ulMaxDisplayDelay = mDisplayDelay;
        // The callbacks are plain function pointers and cannot capture, so the fixture travels as
        // user data and Self turns it back.
        parameters.pUserData = this;
        parameters.pfnSequenceCallback = [](void* self, CUVIDEOFORMAT* format) { return Self(self).Sequence(*format); };
        parameters.pfnDecodePicture = [](void* self, CUVIDPICPARAMS* picture) { return Self(self).Decode(picture); };
        parameters.pfnDisplayPicture = [](void* self, CUVIDPARSERDISPINFO* info) { return Self(self).Display(*info); };
        CUvideoparser parser = nullptr;
        CUresult result = cuvidCreateVideoParser(&parser, &parameters);

        // The test for `at == 0` lets an empty stream through as one empty packet. With the
        // default packet size the first step goes to SIZE_MAX and ends the loop; with 7, a stream
        // of 20 bytes is sent as 7, 7 and 6.
        for (size_t at = 0; result == CUDA_SUCCESS && (at == 0 || at < stream.size()); at += packetSize) {
            CUVIDSOURCEDATAPACKET packet = {0, std::min(packetSize, stream.size() - at), stream.data() + at, start};
            // The first packet alone carries the timestamp, so the parser has to work out the
            // later ones. The last packet ends the stream, which brings out the pictures still
            // waiting for display. A single packet gets both flags.
            packet.flags |= at == 0 ? CUVID_PKT_TIMESTAMP : 0;
            packet.flags |= at + packet.payload_size == stream.size() ? CUVID_PKT_ENDOFSTREAM : 0;
            result = cuvidParseVideoData(parser, &packet);
        }
        cuvidDestroyVideoParser(parser);
        return result;
    }

    // Hands back the raw result, so that tests can check a refusal. After a success the caller has
    // to unmap the address; the pitch goes to mPitch, where Read finds it.
    CUresult Map(int index, CUdeviceptr& address)
    {
        CUVIDPROCPARAMS parameters = {};
        return cuvidMapVideoFrame64(mDecoder, index, &address, &mPitch, &parameters);
    }

    Bytes Read(CUdeviceptr address)
    {
        // The luma rows are followed by half as many chroma rows: 48 + 24 = 72 for a height of 48.
        // Read drops the padding at the end of each row, leaving 72 * 64 = 4608 bytes at a width
        // of 64.
        const size_t rows = mInfo.ulTargetHeight * 3 / 2;
        Bytes surface(rows * mPitch);
        const Simulation::Codec::ContextScope scope(mContext);
        EXPECT_CUDA(cuMemcpyDtoH(surface.data(), address, surface.size()));
        Bytes frame;
        for (size_t row = 0; row < rows; ++row)
            frame.insert(frame.end(), &surface[row * mPitch], &surface[row * mPitch + mInfo.ulTargetWidth]);
        return frame;
    }

    /// Empty when the surface cannot be mapped.
    Bytes ReadSurface(int index)
    {
        CUdeviceptr address = 0;
        if (Map(index, address) != CUDA_SUCCESS)
            return {};
        Bytes frame = Read(address);
        // The copy in Read is synchronous, so the surface can go back at once. With two output
        // surfaces, mappings left open would soon use them up.
        cuvidUnmapVideoFrame64(mDecoder, address);
        return frame;
    }

    CUvideoctxlock mLock = nullptr;
    CUvideodecoder mDecoder = nullptr;
    CUVIDDECODECREATEINFO mInfo = {};
    unsigned int mPitch = 0;

    unsigned int mDisplayDelay = 4;
    // Gets the last word on the decoder's parameters. It stays in force for later calls of Parse
    // until a test replaces it.
    std::function<void(CUVIDDECODECREATEINFO&)> mAdjustInfo = [](CUVIDDECODECREATEINFO&) {};
    // Counted from 0 in decoding order, so -1 matches no picture.
    int mPictureToSkip = -1;
    // The display callback stops the parser when this many pictures have been shown.
    size_t mDisplaysWanted = SIZE_MAX;

    std::vector<CUVIDEOFORMAT> mFormats;
    int mDecoded = 0;
    // Shows how far decoding had got when the first picture was displayed. It is written by that
    // display alone, so it means nothing after a run without one.
    int mDecodedAtFirstDisplay = 0;
    std::vector<CUVIDPARSERDISPINFO> mDisplayed;
    std::vector<Bytes> mFrames;

private:
    static NVCUVIDSimulator& Self(void* self) { return *static_cast<NVCUVIDSimulator*>(self); }

    // Describes the decoder that fits the announced format and replaces the old one. A return of 0
    // tells the parser to stop.
    int Sequence(const CUVIDEOFORMAT& format)
    {
        mFormats.push_back(format);
        const auto& area = format.display_area;
        mInfo = {};
        mInfo.ulWidth = format.coded_width;
        mInfo.ulHeight = format.coded_height;
        mInfo.ulNumDecodeSurfaces = kSurfaces;
        mInfo.CodecType = format.codec;
        mInfo.ChromaFormat = format.chroma_format;
        mInfo.display_area = {short(area.left), short(area.top), short(area.right), short(area.bottom)};
        mInfo.ulTargetWidth = area.right - area.left;
        mInfo.ulTargetHeight = area.bottom - area.top;
        mInfo.ulNumOutputSurfaces = 2;
        mInfo.vidLock = mLock;
        mAdjustInfo(mInfo);
        // The member is emptied before the old decoder is destroyed, so a creation that fails does
        // not leave a dead handle for the teardown to destroy again.
        cuvidDestroyDecoder(std::exchange(mDecoder, nullptr));
        return cuvidCreateDecoder(&mDecoder, &mInfo) == CUDA_SUCCESS;
    }

    int Decode(CUVIDPICPARAMS* picture)
    {
        // A skipped picture counts as decoded and reports success, though the decoder does not get
        // to see it. The counter advances in both cases.
        return mDecoded++ == mPictureToSkip || cuvidDecodePicture(mDecoder, picture) == CUDA_SUCCESS;
    }

    int Display(const CUVIDPARSERDISPINFO& info)
    {
        if (mDisplayed.empty())
            mDecodedAtFirstDisplay = mDecoded;
        mDisplayed.push_back(info);
        mFrames.push_back(ReadSurface(info.picture_index));
        // Stops the parser when the surface could not be mapped or enough pictures were shown.
        // With 2 wanted, the first display returns true and the second false.
        return !mFrames.back().empty() && mFrames.size() < mDisplaysWanted;
    }
};

TEST_F(NVCUVIDSimulator, DecodesWhatFFmpegDecodesAndDescribesIt)
{
    const struct
    {
        int mWidth, mHeight;
        const char* mOptions;
        unsigned int mCodedWidth, mCodedHeight;
        bool mProgressive, mFullRange;
        int mMatrix;
    } cases[] = {
        {70, 50, "-g 7 -bf 3 -refs 16 -slices 2 -colorspace bt709", 80, 64, true, false, 1},
        {64, 40, "-flags +ildct+ilme -top 1 -colorspace smpte170m", 64, 64, false, false, 6},
        {64, 48, "-pix_fmt yuvj420p -bf 0 -colorspace bt709", 64, 48, true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mOptions);
        const Bytes stream = FFmpeg::MakeStream(c.mWidth, c.mHeight, kPictures, c.mOptions);
        ASSERT_EQ(Parse(stream), CUDA_SUCCESS);
        ASSERT_EQ(mFrames.size(), kPictures);
        EXPECT_TRUE(mFrames == FFmpeg::Decode(stream).mFrames);
        EXPECT_GT(mPitch, c.mWidth);
        // Looks at the second picture. The interlaced stream is encoded with the top field first,
        // so the two flags are opposites here.
        EXPECT_EQ(mDisplayed[1].progressive_frame, c.mProgressive);
        EXPECT_EQ(mDisplayed[1].top_field_first, !c.mProgressive);

        ASSERT_EQ(mFormats.size(), 1);
        const CUVIDEOFORMAT& format = mFormats[0];
        EXPECT_EQ(format.coded_width, c.mCodedWidth);
        EXPECT_EQ(format.coded_height, c.mCodedHeight);
        EXPECT_EQ(format.progressive_sequence, c.mProgressive);
        EXPECT_EQ(format.video_signal_description.video_full_range_flag, c.mFullRange);
        EXPECT_EQ(format.video_signal_description.matrix_coefficients, c.mMatrix);
    }
}

TEST_F(NVCUVIDSimulator, ExtrapolatesTimestampsHoweverTheStreamIsCut)
{
    constexpr CUvideotimestamp kStart = 5'000'000'000;
    // 27,000,000 * 1001 / 30000 = 900,900 units a picture.
    constexpr CUvideotimestamp kDuration = 900'900;
    const Bytes stream = FFmpeg::MakeStream(64, 48, kPictures, "-r 30000/1001 -g 12");
    const std::vector<Bytes> expected = FFmpeg::Decode(stream).mFrames;
    // Packets of 7 bytes cut through headers and slices, so the parser has to put the pieces
    // together across calls. The start time does not fit in 32 bits.
    for (const size_t packetSize : {stream.size(), size_t{1000}, size_t{7}}) {
        ASSERT_EQ(Parse(stream, packetSize, kStart), CUDA_SUCCESS);
        EXPECT_TRUE(mFrames == expected);
        EXPECT_EQ(mFormats.at(0).frame_rate.numerator, 30000);
        EXPECT_EQ(mFormats.at(0).frame_rate.denominator, 1001);
        for (int picture = 0; picture < kPictures; ++picture)
            ASSERT_EQ(mDisplayed.at(picture).timestamp, kStart + picture * kDuration);
    }
}

TEST_F(NVCUVIDSimulator, DelaysTheDisplayAndStopsWhenACallbackSaysSo)
{
    const Bytes stream = FFmpeg::MakeStream(64, 48, kPictures, "-bf 0");
    mDisplaysWanted = 2;
    for (const int delay : {0, 4}) {
        mDisplayDelay = delay;
        EXPECT_NE(Parse(stream), CUDA_SUCCESS);
        // Without B-frames nothing is reordered, so the delay alone decides: a delay of 4 shows
        // the first picture after 5 decodes. The second display comes one decode later and ends
        // the parsing.
        EXPECT_EQ(mDecodedAtFirstDisplay, delay + 1);
        EXPECT_EQ(mDecoded, delay + 2);
    }
}

TEST_F(NVCUVIDSimulator, DisplaysEveryPictureOfAFormatBeforeItAnnouncesTheNext)
{
    const Bytes second = FFmpeg::MakeStream(96, 32, 5);
    Bytes stream = PlainStream();
    // Sequence destroys the old decoder along with its surfaces, so a picture of the first format
    // that was still waiting would be lost.
    stream.insert(stream.end(), second.begin(), second.end());
    std::vector<Bytes> expected = PlainFrames();
    for (const Bytes& frame : FFmpeg::Decode(second).mFrames)
        expected.push_back(frame);

    ASSERT_EQ(Parse(stream), CUDA_SUCCESS);
    EXPECT_EQ(mFormats.size(), 2);
    EXPECT_TRUE(mFrames == expected);
    // The time runs on across the change of format: the last picture has index 34, and 34 *
    // 1,080,000 = 36,720,000.
    EXPECT_EQ(mDisplayed.back().timestamp, (kPictures + 4) * (kClockRate / 25));
}

TEST_F(NVCUVIDSimulator, CropsAndScalesToTheTarget)
{
    mAdjustInfo = [](CUVIDDECODECREATEINFO& info) {
        // Left, top, right and bottom: an area of 48 by 32 at (16, 8), the same one that the crop
        // filter below names by size and position.
        info.display_area = {16, 8, 64, 40};
        info.ulTargetWidth = 100;
        info.ulTargetHeight = 20;
    };
    ASSERT_EQ(Parse(PlainStream()), CUDA_SUCCESS);
    const FFmpeg::Video expected = FFmpeg::Decode(PlainStream(), "crop=48:32:16:8,zscale=100:20:filter=bilinear");
    for (int picture = 0; picture < kPictures; ++picture)
        EXPECT_GT(FFmpeg::PSNR(mFrames.at(picture), expected.mFrames.at(picture)), 35);
}

TEST_F(NVCUVIDSimulator, ReusesSurfacesSoThatALateReaderGetsAnotherPicture)
{
    for (const size_t surfaces : {kSurfaces, 4}) {
        Simulation::Set("NVCUVID_SURFACES_USED", surfaces);
        ASSERT_EQ(Parse(PlainStream()), CUDA_SUCCESS);
        EXPECT_TRUE(mFrames == PlainFrames());
        std::set<int> used;
        for (const CUVIDPARSERDISPINFO& info : mDisplayed)
            used.insert(info.picture_index);
        EXPECT_EQ(used.size(), surfaces);
        // Thirty pictures do not fit into 20 or 4 surfaces, so the first picture's surface has
        // been written again by the end, while the last one's still holds its picture.
        EXPECT_TRUE(ReadSurface(mDisplayed.front().picture_index) != PlainFrames().front());
        EXPECT_TRUE(ReadSurface(mDisplayed.back().picture_index) == PlainFrames().back());
    }
}

TEST_F(NVCUVIDSimulator, PicturesAreWrongWhenTheirReferenceWasNotDecoded)
{
    const Bytes stream = FFmpeg::MakeStream(64, 48, kPictures, "-bf 0 -g 25");
    const std::vector<Bytes> expected = FFmpeg::Decode(stream).mFrames;
    // Key frames stand at 0 and 25. Leaving out 22 spoils 22, 23 and 24, which build on one
    // another, and the key frame at 25 puts things right. Without B-frames the decoding and
    // display numbers agree.
    mPictureToSkip = 22;
    ASSERT_EQ(Parse(stream), CUDA_SUCCESS);
    for (int picture = 0; picture < kPictures; ++picture)
        EXPECT_EQ(mFrames.at(picture) == expected.at(picture), picture < 22 || picture >= 25) << picture;
}

TEST_F(NVCUVIDSimulator, ReportsMisuse)
{
    ASSERT_EQ(Parse(PlainStream()), CUDA_SUCCESS);
    CUdeviceptr first = 0, second = 0, third = 0;
    // Surface indices run from 0 to 19, so this is the first one past the end.
    EXPECT_TRUE(Rejected(Map(kSurfaces, first), "no picture"));
    ASSERT_EQ(Map(0, first), CUDA_SUCCESS);
    ASSERT_EQ(Map(1, second), CUDA_SUCCESS);
    // The decoder was made with two output surfaces, and both are in use by now.
    EXPECT_TRUE(Rejected(Map(2, third), "mapped already"));
    // A refused call changes nothing: the decoder, its lock and both mappings are used further on.
    EXPECT_TRUE(Rejected(cuvidDestroyDecoder(mDecoder), "still mapped"));
    EXPECT_TRUE(Rejected(cuvidCtxLockDestroy(mLock), "still uses"));

    const Bytes picture = Read(first);
    EXPECT_CUDA(cuvidUnmapVideoFrame64(mDecoder, first));
    // The address can still be read after the unmap, but the picture is no longer there.
    EXPECT_TRUE(Read(first) != picture);
    EXPECT_TRUE(Rejected(cuvidUnmapVideoFrame64(mDecoder, first), "no mapping"));
    EXPECT_CUDA(cuvidUnmapVideoFrame64(mDecoder, second));

    CUVIDPICPARAMS stale = {};
    EXPECT_TRUE(Rejected(cuvidDecodePicture(mDecoder, &stale), "decode callback"));
    EXPECT_TRUE(Rejected(cuvidDestroyVideoParser(mDecoder), "not alive"));

    mAdjustInfo = [](CUVIDDECODECREATEINFO& info) { info.ulWidth += 16; };
    EXPECT_TRUE(Rejected(Parse(PlainStream()), "another coded size"));
    // Without the lock the decoder has nothing to make the context current with, and the fixture
    // leaves none current.
    mAdjustInfo = [](CUVIDDECODECREATEINFO& info) { info.vidLock = nullptr; };
    EXPECT_TRUE(Rejected(Parse(PlainStream()), "not current"));
}

TEST_F(NVCUVIDSimulator, WorkQueuedBeforeAnUnmapStillReadsThePicture)
{
    ASSERT_EQ(Parse(PlainStream()), CUDA_SUCCESS);
    CUdeviceptr address = 0;
    ASSERT_EQ(Map(mDisplayed.back().picture_index, address), CUDA_SUCCESS);
    const Simulation::Codec::ContextScope scope(mContext);
    CUstream stream = nullptr;
    EXPECT_CUDA(cuStreamCreate(&stream, 0));
    Keep(stream, cuStreamDestroy);

    Bytes row(mInfo.ulTargetWidth);
    // The copy is queued but cannot run until the hold ends, which is after the unmap. The bytes
    // are right only if the unmapped surface is kept intact for work queued before it.
    Simulation::Set("CUDA_HOLD", 1);
    EXPECT_CUDA(cuMemcpyDtoHAsync(row.data(), address, row.size(), stream));
    EXPECT_CUDA(cuvidUnmapVideoFrame64(mDecoder, address));
    Simulation::Set("CUDA_HOLD", 0);
    EXPECT_CUDA(cuStreamSynchronize(stream));
    EXPECT_TRUE(std::equal(row.begin(), row.end(), PlainFrames().back().begin()));
}

TEST_F(NVCUVIDSimulator, TheContextLockMakesItsContextCurrentAndKeepsMappingsWaiting)
{
    ASSERT_EQ(Parse(PlainStream()), CUDA_SUCCESS);
    ASSERT_EQ(cuvidCtxLock(mLock, 0), CUDA_SUCCESS);
    CUcontext current = nullptr;
    cuCtxGetCurrent(&current);
    EXPECT_EQ(current, mContext);

    // Mapping on another thread needs the same lock, so it waits until this thread lets go. The
    // unlock has to come before get(), or the two would wait for each other.
    auto frame = std::async(std::launch::async, [&] { return ReadSurface(mDisplayed.back().picture_index); });
    EXPECT_EQ(frame.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_CUDA(cuvidCtxUnlock(mLock, 0));
    EXPECT_TRUE(frame.get() == PlainFrames().back());
    EXPECT_TRUE(Rejected(cuvidCtxUnlock(mLock, 0), "does not hold"));
}

// These are failures that a correct client can meet, so they return an error but leave no
// violation for the teardown to find.
TEST_F(NVCUVIDSimulator, RefusesWhatIsBeyondItWithoutBlame)
{
    for (const char* options : {"-pix_fmt yuv422p", "-pix_fmt yuv420p10le"})
        EXPECT_NE(Parse(FFmpeg::MakeStream(64, 48, 2, options)), CUDA_SUCCESS) << options;

    const std::pair<const char*, int> limits[] = {
        {"NVCUVID_MAX_WIDTH", 63}, {"NVCUVID_MIN_HEIGHT", 49}, {"NVCUVID_MAX_DECODERS", 0}, {"NVCUVID_MAX_MAPPED", 0}};
    for (const auto& [name, value] : limits) {
        Simulation::Set(name, value);
        EXPECT_NE(Parse(PlainStream()), CUDA_SUCCESS) << name;
        Simulation::Set(name, "");
    }
}

TEST_F(NVCUVIDSimulator, TakesDamagedStreamsQuietly)
{
    const Bytes& sound = PlainStream();
    // The fixed seed makes the damage the same in every run.
    std::mt19937 random(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Parse({}), CUDA_SUCCESS);
    for (int round = 0; round < 200; ++round) {
        // Odd rounds keep the full length, and even rounds keep a random part of at least one
        // byte.
        Bytes stream(sound.data(), sound.data() + (round % 2 ? sound.size() : 1 + random() % sound.size()));
        // Every fourth round aims at the parameter sets.
        const size_t reach = std::min(stream.size(), round % 4 == 1 ? size_t{40} : SIZE_MAX);
        // Rounds aimed at the first 40 bytes flip a single bit; the others flip more as the rounds
        // go on, from none in round 0 to 49 in round 199.
        for (int flip = 0; flip < (round % 4 == 1 ? 1 : round / 4); ++flip)
            stream[random() % reach] ^= 1 << random() % 8;
        // A damaged stream may parse or fail, so the result is ignored. What counts is that
        // nothing is printed, no violation is left, and the sound stream still decodes afterwards.
        Parse(stream);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Parse(sound), CUDA_SUCCESS);
    EXPECT_TRUE(mFrames == PlainFrames());
}

TEST_F(NVCUVIDSimulator, AnyCallCanFailWithoutALeakOrBlame)
{
    const Bytes stream = FFmpeg::MakeStream(64, 48, 3);
    for (const auto failure : {Simulation::Failure::kOnce, Simulation::Failure::kFromThenOn}) {
        std::set<std::string> failed;
        // Makes the first call fail, then the second, and so on, until StopFailing hands back an
        // empty name. With kFromThenOn the later calls fail too, including those that clean up.
        for (int nth = 1; !failed.contains(""); ++nth) {
            Simulation::FailCall(nth, failure);
            Parse(stream);
            // The handle is given up even if the destruction fails, so the next run starts without
            // a decoder.
            cuvidDestroyDecoder(std::exchange(mDecoder, nullptr));
            failed.insert(Simulation::StopFailing());
        }
        // The complete list shows that each of these entry points was made to fail at least once.
        // The fixture's lock calls run outside the loop and so do not appear.
        EXPECT_EQ(failed,
                  std::set<std::string>({"", "cuvidCreateVideoParser", "cuvidParseVideoData", "cuvidDestroyVideoParser",
                                         "cuvidCreateDecoder", "cuvidDestroyDecoder", "cuvidDecodePicture",
                                         "cuvidMapVideoFrame64", "cuvidUnmapVideoFrame64"}));
    }
}

} // namespace
