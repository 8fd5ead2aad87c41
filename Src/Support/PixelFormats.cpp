/*
 * Translates a pixel format into the channel order and data type of an OpenCL image.
 */
#include "Support/PixelFormats.h"

#include <CL/cl.h>

namespace ZV {

cl_image_format GetCLImageFormat(PixelFormat format)
{
    if (IsNV12Format(format))
        return {CL_RG, CL_UNORM_INT8};

    // Any depth but 8 or 16 keeps this float type.
    cl_image_format imageFormat{CL_RGBA, CL_FLOAT};
    if (format.Depth() == moxmediatypes::kChannelBitDepth_8)
        imageFormat.image_channel_data_type = CL_UNORM_INT8;
    else if (format.Depth() == moxmediatypes::kChannelBitDepth_16)
        imageFormat.image_channel_data_type = format.IsFloat() ? CL_HALF_FLOAT : CL_UNSIGNED_INT16;

    // A one-channel image format is 4:2:2 and so ends as CL_R.
    if (format.Layout() != moxmediatypes::kPixelLayout_444)
        imageFormat.image_channel_order = format == kPixelFormat_GPU_UV_32f ? CL_RG : CL_R;
    return imageFormat;
}

} // namespace ZV
