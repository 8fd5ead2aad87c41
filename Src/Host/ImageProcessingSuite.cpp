/*
 * Puts a C-style table of three picture operations, format conversion, scaling and Gaussian blur,
 * at a plug-in's disposal. An entry first judges its raw arguments, then gives EntryOnDevice a
 * lambda that runs only with a device that has a context, under that device's exclusive access.
 * Inside the lambda the suite's formats and quality become the library's, and the library's result
 * becomes a suite result. The register and unregister functions share one static offer, which
 * remembers whether the host took the table.
 */
#include "Host/SuiteEntry.h"
#include "Host/SuiteOffer.h"
#include "Host/Suites.h"
#include "Zuraver/Blur.h"
#include "Zuraver/Motion.h"
#include "Zuraver/PixelFormatConvert.h"

namespace ZV {
namespace DaderoGPUImageProcessingSuite {
namespace {

moxmediatypes::RenderQuality SuiteRenderQualityToLibrary(VtRenderQuality quality)
{
    switch (quality) {
    // The unspecified value alone keeps its number; the others are mapped by name, so the two
    // enumerations need not agree on theirs.
    case kVtRenderQuality_Unspecified:
        return static_cast<moxmediatypes::RenderQuality>(quality);
    case kVtRenderQuality_Low:
        return moxmediatypes::kRenderQuality_Low;
    case kVtRenderQuality_Medium:
        return moxmediatypes::kRenderQuality_Medium;
    case kVtRenderQuality_High:
        return moxmediatypes::kRenderQuality_High;
    case kVtRenderQuality_Max:
        return moxmediatypes::kRenderQuality_Max;
    // A caller can pass a number that the enumeration lacks; it gets draft quality, not an error.
    default:
        return moxmediatypes::kRenderQuality_Draft;
    }
}

/// After this check the sizes convert to int without loss.
bool IsPicture(const void* buffer, uint32_t rowBytes, uint32_t width, uint32_t height)
{
    // A width or height of 0 passes, but a null buffer or a pitch of 0 does not, even for an empty
    // picture. A width passed as -1 arrives as 4294967295, above 2147483647, and is refused.
    return buffer && rowBytes > 0 && AreInSignedRange(rowBytes, width, height);
}

DaderoResult PixelFormatConvert(uint32_t index, const void* source, uint32_t sourceRowBytes, VtPixelFormat sourceFormat,
                                void* destination, uint32_t destinationRowBytes, VtPixelFormat destinationFormat,
                                uint32_t width, uint32_t height, VtRenderQuality quality)
{
    // Unlike a scale or a blur, which draw an empty source as nothing, a conversion has no picture without pixels.
    const bool isValid = width > 0 && height > 0 && IsPicture(source, sourceRowBytes, width, height) &&
                         IsPicture(destination, destinationRowBytes, width, height);
    // When isValid is false the result is kDaderoResult_BadArgument, before the device is looked
    // up. An index without a device gives the same result, and a device without a context gives
    // kDaderoResult_Failure.
    return EntryOnDevice(index, isValid, [&](const DevicePtr& device) {
        return ToSuiteResult(
            ZV::PixelFormatConvert(device, source, sourceRowBytes, RN::SDKToBEPixelFormat(sourceFormat), destination,
                                   destinationRowBytes, RN::SDKToBEPixelFormat(destinationFormat), width, height,
                                   SuiteRenderQualityToLibrary(quality), /*flipVertically*/ false, {}));
    });
}

DaderoResult Scale(uint32_t index, const void* source, uint32_t sourceRowBytes, uint32_t sourceWidth,
                   uint32_t sourceHeight, void* destination, uint32_t destinationRowBytes, uint32_t destinationWidth,
                   uint32_t destinationHeight, VtPixelFormat format, float scaleX, float scaleY,
                   VtRenderQuality quality)
{
    const bool isValid = IsPicture(source, sourceRowBytes, sourceWidth, sourceHeight) &&
                         IsPicture(destination, destinationRowBytes, destinationWidth, destinationHeight);
    return EntryOnDevice(index, isValid, [&](const DevicePtr& device) {
        return ToSuiteResult(ZV::Scale(device, source, sourceRowBytes, sourceWidth, sourceHeight, destination,
                                       destinationRowBytes, destinationWidth, destinationHeight,
                                       RN::SDKToBEPixelFormat(format), scaleX, scaleY,
                                       SuiteRenderQualityToLibrary(quality), /*compositeOver*/ false));
    });
}

DaderoResult GaussianBlur(uint32_t index, const void* source, uint32_t sourceRowBytes, uint32_t sourceWidth,
                          uint32_t sourceHeight, void* destination, uint32_t destinationRowBytes,
                          uint32_t destinationWidth, uint32_t destinationHeight, VtPixelFormat format, float sigmaX,
                          float sigmaY, int32_t edgeMode, int32_t horizontal, int32_t vertical)
{
    const bool isValid = IsPicture(source, sourceRowBytes, sourceWidth, sourceHeight) &&
                         IsPicture(destination, destinationRowBytes, destinationWidth, destinationHeight);
    // Any nonzero flag counts as set: horizontal 2 and vertical 0 give the horizontal bit alone,
    // and two zeros give no bits. The cast is needed because the OR yields an integer.
    const auto direction = static_cast<QX_BlurDirection>((horizontal ? QX_BlurDirection_Horizontal : 0) |
                                                         (vertical ? QX_BlurDirection_Vertical : 0));
    return EntryOnDevice(index, isValid, [&](const DevicePtr& device) {
        // Any edge mode other than kDaderoEdgeMode_Repeat turns repeating off.
        return ToSuiteResult(ZV::GaussianBlur(device, source, sourceRowBytes, sourceWidth, sourceHeight, destination,
                                              destinationRowBytes, destinationWidth, destinationHeight,
                                              RN::SDKToBEPixelFormat(format), sigmaX, sigmaY,
                                              edgeMode == kDaderoEdgeMode_Repeat, direction, /*linearize*/ true));
    });
}

// The initializers go by position, so their order must be that of the table's fields. The host is
// given the table's address, so the table has to outlive the offer.
constexpr DaderoGPUImageProcessingSuite1 kVersion1 = {PixelFormatConvert, Scale, GaussianBlur};

SuiteOffer gVersion1Offer(kDaderoGPUImageProcessingSuite, 1, &kVersion1);

} // namespace
} // namespace DaderoGPUImageProcessingSuite

void RegisterImageProcessingSuite()
{
    // Calls are not counted: after two registrations, one unregistration withdraws the table.
    DaderoGPUImageProcessingSuite::gVersion1Offer.Offer();
}

void UnregisterImageProcessingSuite()
{
    DaderoGPUImageProcessingSuite::gVersion1Offer.Withdraw();
}

} // namespace ZV
