#include "ImageProcessing/PixelFormatConvert_444.h"

ZV_444_YUV_FORMATS(ZV_444_BOTH_WAYS)
